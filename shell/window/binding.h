// Binder: the page's bound operations as typed C++ callables, with decoding of
// positional JSON arguments, a fresh deadline context per call and JSON
// results. Bind before the host runs; Call is then safe from any thread.
#pragma once

#include <chrono>
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "internal/domain/context.h"
#include "internal/domain/error.h"
#include "internal/domain/json.h"
#include "shell/window/window_host.h"
#include "shell/window/wire_types.h"

namespace kelmira::window {

// A bound operation's result already written as JSON text, for answers large
// enough that building nlohmann's tree would cost more than the work behind
// them. The hosts send the text as it is. REQUIRES: `text` is one complete,
// compact JSON value in the form the tree would have dumped.
struct EncodedJSON {
  std::string text;
};

// An EncodedJSON that spells a T: what the page's wire types give as the
// operation's result.
template <typename T>
struct EncodedJSONOf : EncodedJSON {
  using Value = T;
};

// Calls the page made wrongly: an operation never bound, or arguments of the
// wrong number, type or form (the callable is not called). Their texts name
// the operation; these give them their codes.
inline constexpr Sentinel kErrUnknownOperation{"nepoznata operacija", "UNKNOWN_OPERATION"};
inline constexpr Sentinel kErrInvalidArgument{"neispravni argumenti operacije", "INVALID_ARGUMENT"};

namespace detail {

// What a bound operation answered: a tree, or text already encoded.
using Answer = std::variant<nlohmann::ordered_json, EncodedJSON>;

// "argument <index> operacije <operation> nije ispravan: <what>" (index from 1).
Error ArgumentError(std::string_view operation, std::size_t index, std::string_view what);

// "neispravni argumenti operacije <operation>: očekivano <expected>, primljeno <got>".
Error ArgumentCountError(std::string_view operation, std::size_t expected, std::size_t got);

// "kodiranje rezultata operacije <operation> nije uspjelo".
Error EncodingError(std::string_view operation);

template <typename T>
struct IsResult : std::false_type {};
template <typename T>
struct IsResult<std::expected<T, Error>> : std::true_type {
  using Value = T;
};

template <typename T>
struct CallableTraits : CallableTraits<decltype(&T::operator())> {};
template <typename R, typename... A>
struct CallableTraits<R (*)(A...)> {
  using Return = R;
  using Args = std::tuple<A...>;
};
template <typename C, typename R, typename... A>
struct CallableTraits<R (C::*)(A...)> : CallableTraits<R (*)(A...)> {};
template <typename C, typename R, typename... A>
struct CallableTraits<R (C::*)(A...) const> : CallableTraits<R (*)(A...)> {};
template <typename C, typename R, typename... A>
struct CallableTraits<R (C::*)(A...) noexcept> : CallableTraits<R (*)(A...)> {};
template <typename C, typename R, typename... A>
struct CallableTraits<R (C::*)(A...) const noexcept> : CallableTraits<R (*)(A...)> {};

// One positional argument. Integers must be JSON integers within the type's
// range (no fractions, no texts), texts JSON strings, flags JSON booleans;
// a record must not carry a key it does not have (the text names the key);
// any other type is read with its nlohmann from_json.
template <typename T>
Result<T> DecodeArgument(const nlohmann::json& value, std::string_view operation, std::size_t index) {
  if constexpr (std::is_same_v<T, bool>) {
    if (!value.is_boolean()) return Fail(ArgumentError(operation, index, "očekivana logička vrijednost"));
    return value.get<bool>();
  } else if constexpr (std::is_integral_v<T>) {
    if (!value.is_number_integer()) return Fail(ArgumentError(operation, index, "očekivan cijeli broj"));
    if (value.is_number_unsigned()) {
      const auto v = value.get<std::uint64_t>();
      if (v > static_cast<std::uint64_t>(std::numeric_limits<T>::max())) {
        return Fail(ArgumentError(operation, index, "cijeli broj je izvan dopuštenog raspona"));
      }
      return static_cast<T>(v);
    }
    const auto v = value.get<std::int64_t>();
    if (!std::in_range<T>(v)) return Fail(ArgumentError(operation, index, "cijeli broj je izvan dopuštenog raspona"));
    return static_cast<T>(v);
  } else if constexpr (std::is_floating_point_v<T>) {
    static_assert(!std::is_floating_point_v<T>, "bound operations take no floating-point arguments");
  } else if constexpr (std::is_same_v<T, std::string>) {
    if (!value.is_string()) return Fail(ArgumentError(operation, index, "očekivan tekst"));
    return value.get<std::string>();
  } else if constexpr (json_detail::Record<T>) {
    Result<T> decoded = DecodeJSON<T>(value, UnknownKeys::kRefuse);
    if (decoded.has_value()) return decoded;
    if (Is(decoded.error(), kErrUnknownJSONKey)) return Fail(ArgumentError(operation, index, decoded.error().Text()));
    return Fail(ArgumentError(operation, index, "neispravan zapis"));
  } else {
    try {
      return value.get<T>();
    } catch (const nlohmann::json::exception&) {
      return Fail(ArgumentError(operation, index, "neispravan zapis"));
    }
  }
}

template <typename... A, std::size_t... I>
Result<std::tuple<A...>> DecodeArguments(const nlohmann::json& args, std::string_view operation,
                                         std::index_sequence<I...>) {
  std::tuple<A...> values;
  std::optional<Error> failure;
  [[maybe_unused]] const auto decode_one = [&]<std::size_t N>(std::integral_constant<std::size_t, N>) {
    if (failure.has_value()) return;
    using T = std::tuple_element_t<N, std::tuple<A...>>;
    auto decoded = DecodeArgument<T>(args[N], operation, N + 1);
    if (decoded.has_value()) {
      std::get<N>(values) = std::move(*decoded);
    } else {
      failure = decoded.error();
    }
  };
  (decode_one(std::integral_constant<std::size_t, I>{}), ...);
  if (failure.has_value()) return Fail(*failure);
  return values;
}

template <typename T>
Result<Answer> Encode(T&& value, std::string_view operation) {
  if constexpr (std::is_base_of_v<EncodedJSON, std::remove_cvref_t<T>>) {
    return Answer(EncodedJSON{std::forward<T>(value).text});
  } else {
    try {
      // Records keep their field order on the wire.
      return Answer(nlohmann::ordered_json(std::forward<T>(value)));
    } catch (const nlohmann::json::exception&) {
      return Fail(EncodingError(operation));
    }
  }
}

template <typename F, typename FirstArg, typename... A>
Result<Answer> Invoke(const F& fn, const std::string& operation, const Context& ctx, const nlohmann::json& args,
                      std::tuple<FirstArg, A...>*) {
  static_assert(std::is_same_v<FirstArg, const Context&>,
                "a bound operation takes const Context& as its first parameter");
  static_assert(((!std::is_lvalue_reference_v<A> || std::is_const_v<std::remove_reference_t<A>>)&&...),
                "bound parameters are values or const references");
  using Return = std::invoke_result_t<const F&, const Context&, A...>;

  if (args.size() != sizeof...(A)) return Fail(ArgumentCountError(operation, sizeof...(A), args.size()));
  auto decoded = DecodeArguments<std::remove_cvref_t<A>...>(args, operation, std::index_sequence_for<A...>{});
  if (!decoded.has_value()) return Fail(decoded.error());

  const auto call = [&] {
    return std::apply([&](auto&... values) -> Return { return fn(ctx, std::move(values)...); }, *decoded);
  };
  if constexpr (std::is_void_v<Return>) {
    call();
    return Answer(nlohmann::ordered_json(nullptr));
  } else if constexpr (IsResult<Return>::value) {
    auto result = call();
    if (!result.has_value()) return Fail(result.error());
    if constexpr (std::is_void_v<typename IsResult<Return>::Value>) {
      return Answer(nlohmann::ordered_json(nullptr));
    } else {
      return Encode(std::move(*result), operation);
    }
  } else {
    return Encode(call(), operation);
  }
}

// The page's type of an operation's answer `R`: null for none (void, Status).
template <typename R>
std::string AnswerType(WireTypes& types) {
  if constexpr (std::is_void_v<R>) {
    return "null";
  } else if constexpr (IsResult<R>::value) {
    return AnswerType<typename IsResult<R>::Value>(types);
  } else if constexpr (std::is_same_v<R, EncodedJSON>) {
    return "unknown";
  } else if constexpr (std::is_base_of_v<EncodedJSON, R>) {
    return types.TypeOf<typename R::Value>();
  } else {
    return types.TypeOf<R>();
  }
}

template <typename F, typename FirstArg, typename... A>
void Describe(WireTypes& types, const std::string& operation, std::tuple<FirstArg, A...>*) {
  using Return = std::invoke_result_t<const F&, const Context&, A...>;
  types.AddOperation(operation, {types.TypeOf<std::remove_cvref_t<A>>()...}, AnswerType<Return>(types));
}

template <typename F>
void Describe(WireTypes&, const std::string&, std::tuple<>*) {}  // refused by Invoke

template <typename F>
void DescribeOperation(WireTypes& types, const std::string& operation) {
  Describe<F>(types, operation, static_cast<typename CallableTraits<F>::Args*>(nullptr));
}

template <typename F>
Result<Answer> Invoke(const F&, const std::string&, const Context&, const nlohmann::json&, std::tuple<>*) {
  static_assert(sizeof(F) == 0, "a bound operation takes const Context& as its first parameter");
  return Answer(nlohmann::ordered_json(nullptr));
}

}  // namespace detail

class Binder : public Dispatcher {
 public:
  using Duration = Context::Clock::duration;
  using StartupHook = std::function<void(std::shared_ptr<WindowContext>)>;

  // Registers `operation`. `fn(const Context&, Args...)` returns Result<T>,
  // Status or a plain value; every call gets Context::Background() with
  // `deadline` (none for the overload without one). Args are bool, integers,
  // std::string or types with nlohmann from_json; the result needs to_json
  // or is an EncodedJSON.
  // REQUIRES: `operation` is not bound yet; the host is not running.
  template <typename F>
  void Bind(std::string operation, Duration deadline, F fn) {
    Add(std::move(operation), std::optional<Duration>(deadline), std::move(fn));
  }
  template <typename F>
  void Bind(std::string operation, F fn) {
    Add(std::move(operation), std::nullopt, std::move(fn));
  }

  // The program's start hook, called by Startup.
  void OnStartup(StartupHook hook) { startup_ = std::move(hook); }

  // Where a failed call is written as one line, "operacija <name> nije
  // uspjela: <Error::FullText>", when its error holds words of the operating
  // system or the database engine that the page does not get. Failures
  // without such words (refused input, domain errors) are not written.
  // REQUIRES: the host is not running.
  void SetFailureLog(std::function<void(std::string_view line)> log) { failure_log_ = std::move(log); }

  void Startup(std::shared_ptr<WindowContext> context) override;

  // Fails with "nepoznata operacija %q" for a name never bound, with the
  // argument texts of detail:: for bad arguments (the callable is not
  // called), or with the operation's own error unchanged. `args` must be a
  // JSON array (null counts as no arguments).
  // An answer given as EncodedJSON is parsed into the tree here.
  Result<nlohmann::ordered_json> Call(std::string_view operation, const nlohmann::json& args) override;

  // Call's errors; the answer as the hosts send it: an EncodedJSON text as it
  // is, a tree as compact JSON text.
  Result<std::string> CallText(std::string_view operation, const nlohmann::json& args) override;

  // The bound names in alphabetical order.
  std::vector<std::string> Operations() const;

  // Adds every bound operation, with its argument and answer types, to `types`.
  void Describe(WireTypes& types) const;

 private:
  using Handler = std::function<Result<detail::Answer>(const nlohmann::json& args)>;

  Result<detail::Answer> Run(std::string_view operation, const nlohmann::json& args);
  Result<detail::Answer> Dispatch(std::string_view operation, const nlohmann::json& args);

  template <typename F>
  void Add(std::string operation, std::optional<Duration> deadline, F fn) {
    using Args = typename detail::CallableTraits<F>::Args;
    std::string name = operation;
    describers_.insert_or_assign(name, &detail::DescribeOperation<F>);
    handlers_.insert_or_assign(
        std::move(name), Handler([operation = std::move(operation), deadline,
                                  fn = std::move(fn)](const nlohmann::json& args) -> Result<detail::Answer> {
          const Context ctx =
              deadline.has_value() ? Context::Background().WithTimeout(*deadline) : Context::Background();
          return detail::Invoke(fn, operation, ctx, args, static_cast<Args*>(nullptr));
        }));
  }

  std::map<std::string, Handler, std::less<>> handlers_;
  std::map<std::string, void (*)(WireTypes&, const std::string&), std::less<>> describers_;
  StartupHook startup_;
  std::function<void(std::string_view)> failure_log_;
};

}  // namespace kelmira::window

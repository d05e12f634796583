/*
 * Each With method makes a new node that points at its parent, so a context is a chain walked from
 * child to root; no node changes after it is created.
 */
#include "internal/domain/context.h"

#include <functional>

namespace kelmira {

Context Context::Background() { return Context(std::make_shared<const Node>()); }

Context Context::WithDeadline(Clock::time_point deadline) const {
  auto node = std::make_shared<Node>();
  node->parent = node_;
  // The deadline is stored as the minimum, so a child can shorten its parent's deadline but never
  // extend it.
  node->deadline = node_->deadline.has_value() ? std::min(*node_->deadline, deadline) : deadline;
  return Context(std::move(node));
}

std::pair<Context, std::function<void()>> Context::WithCancel() const {
  auto node = std::make_shared<Node>();
  node->parent = node_;
  node->deadline = node_->deadline;
  node->canceled = std::make_shared<std::atomic<bool>>(false);
  auto flag = node->canceled;
  // The cancel function keeps only the shared flag, so it still works after the context itself is
  // gone.
  return {Context(std::move(node)), [flag] { flag->store(true, std::memory_order_relaxed); }};
}

Context Context::WithValue(const void* key, std::any value) const {
  auto node = std::make_shared<Node>();
  node->parent = node_;
  node->deadline = node_->deadline;
  node->key = key;
  node->value = std::move(value);
  return Context(std::move(node));
}

std::optional<Context::Clock::time_point> Context::Deadline() const { return node_->deadline; }

Status Context::Err() const {
  for (const Node* n = node_.get(); n != nullptr; n = n->parent.get()) {
    // Any cancelled ancestor cancels this context, and cancellation is reported ahead of an
    // expired deadline.
    if (n->canceled && n->canceled->load(std::memory_order_relaxed)) return Fail(kErrCanceled);
  }
  if (node_->deadline.has_value() && Clock::now() >= *node_->deadline) return Fail(kErrDeadlineExceeded);
  return {};
}

const std::any* Context::Value(const void* key) const {
  for (const Node* n = node_.get(); n != nullptr; n = n->parent.get()) {
    // The nearest match wins, so a child's value hides a parent's value under the same key.
    if (n->key == key && n->value.has_value()) return &n->value;
  }
  return nullptr;
}

}  // namespace kelmira

/*
 * Renders report previews into PDF bytes held in memory, using cairo's PDF stream surface and two
 * FreeType faces loaded from embedded font files. SharedFaces loads both faces once per process
 * and caches the result, including any failure. PdfDocument wraps one surface and context: Start
 * must succeed before any drawing, AddPage opens each page, and Finish flushes and hands back the
 * bytes. RenderReportPDF chooses the layout: payslip batches become one preview per entry, a
 * single payslip draws one portrait page, and every other type goes through the landscape table
 * layout, which repeats its head on each new page. MissingGlyphs and Clipped let callers check
 * that text suits the faces and fits the cells.
 */
#include "internal/application/reports/report_pdf.h"

#include <cairo-ft.h>
#include <cairo-pdf.h>
#include <cairo.h>
#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <array>
#include <cmath>
#include <utility>

#include "internal/domain/errors.h"
#include "internal/domain/validation.h"
#include "internal/platform/embedded/embedded.h"

namespace kelmira::embedded {
// The font files compiled into the program; FontBytes looks a face up among them by exact file
// name.
const std::vector<File>& ReportFonts();
}  // namespace kelmira::embedded

namespace kelmira {
namespace {

// LoadFace also compares against kBoldFace to pick slot 1 of g_ft_faces, so the two names must
// stay distinct.
constexpr std::string_view kRegularFace = "Lato-Regular.ttf";
constexpr std::string_view kBoldFace = "Lato-Bold.ttf";

enum class Align { kLeft, kRight, kCenter };

struct Rgb {
  double r, g, b;
};

// Converts 0–255 channels to the 0–1 range that cairo_set_source_rgb takes, e.g. 255 gives 1.0 and
// 128 gives about 0.502.
constexpr Rgb ColorOf(int r, int g, int b) { return {r / 255.0, g / 255.0, b / 255.0}; }

// Returns a view into the embedded bytes, which FreeType reads in place, so that storage must
// outlive the faces.
Result<std::string_view> FontBytes(std::string_view name) {
  for (const embedded::File& file : embedded::ReportFonts()) {
    if (file.name == name) return file.bytes;
  }
  return Fail(Error::New("ugrađeni font " + std::string(name) + " nije pronađen"));
}

Error CairoError(cairo_status_t status) { return Error::New(cairo_status_to_string(status)); }

// The two faces, loaded once for the life of the process. cairo keeps font
// faces and their scaled fonts in caches beyond any one document, keyed by the
// FreeType face, so a face must never be freed while cairo may still hold
// it; cairo serialises its own use of each FreeType face.
struct Faces {
  // These defaults are only seen on a default-built Faces; SharedFaces fills both members with the
  // results of LoadFace.
  Result<cairo_font_face_t*> regular = Fail(kErrInvalidReportFilter);
  Result<cairo_font_face_t*> bold = Fail(kErrInvalidReportFilter);
};

// Kept beside the faces for glyph look-ups; never used to draw.
std::array<FT_Face, 2> g_ft_faces{};

// A null library, meaning FreeType failed to start, becomes an error for each face, so SharedFaces
// need not check it itself.
Result<cairo_font_face_t*> LoadFace(FT_Library ft, std::string_view name) {
  if (ft == nullptr) return Fail(Error::New("FreeType se ne može pokrenuti"));
  ASSIGN_OR_RETURN(const std::string_view bytes, FontBytes(name));
  FT_Face face = nullptr;
  if (FT_New_Memory_Face(ft, reinterpret_cast<const FT_Byte*>(bytes.data()), static_cast<FT_Long>(bytes.size()), 0,
                         &face) != 0) {
    return Fail(Error::New("font " + std::string(name) + " nije ispravan"));
  }
  // The face is stored before the cairo wrapper is checked; MissingGlyphs reads it only after
  // checking that both Faces entries hold values.
  g_ft_faces[name == kBoldFace ? 1 : 0] = face;
  // cairo uses the FT_Face without owning it, so the face stays open for the life of the process,
  // as the Faces comment requires.
  cairo_font_face_t* cairo_face = cairo_ft_font_face_create_for_ft_face(face, 0);
  if (const cairo_status_t s = cairo_font_face_status(cairo_face); s != CAIRO_STATUS_SUCCESS) {
    return Fail(CairoError(s));
  }
  return cairo_face;
}

// The lambda runs once, on the first call, and C++ makes that initialisation thread-safe. A failed
// load is cached too, so later calls report the same error without retrying.
const Faces& SharedFaces() {
  static const Faces faces = [] {
    FT_Library ft = nullptr;
    // Normalises a failed init to null so that LoadFace reports it.
    if (FT_Init_FreeType(&ft) != 0) ft = nullptr;
    return Faces{LoadFace(ft, kRegularFace), LoadFace(ft, kBoldFace)};
  }();
  return faces;
}

// Write callback of the stream surface. The closure is the document's bytes_ string, and it always
// reports success, so output errors can only come from cairo itself.
cairo_status_t AppendToString(void* closure, const unsigned char* data, unsigned int length) {
  static_cast<std::string*>(closure)->append(reinterpret_cast<const char*>(data), length);
  return CAIRO_STATUS_SUCCESS;
}

// One PDF document in memory with the small drawing vocabulary the layouts
// use: coordinates in points from the upper-left corner, texts placed by the
// upper-left corner of their line, both faces registered once per document
// so that each is subset once.
class PdfDocument {
 public:
  // Only stores the page size in points; nothing can be drawn until Start succeeds.
  PdfDocument(double width, double height) : width_(width), height_(height) {}
  // Copying is deleted because the object owns raw cairo handles, and the surface's closure points
  // at this object's bytes_.
  PdfDocument(const PdfDocument&) = delete;
  PdfDocument& operator=(const PdfDocument&) = delete;

  // Null checks cover a Start that failed partway and a Finish that has already destroyed and
  // nulled cr_.
  ~PdfDocument() {
    if (cr_ != nullptr) cairo_destroy(cr_);
    if (surface_ != nullptr) cairo_surface_destroy(surface_);
    if (options_ != nullptr) cairo_font_options_destroy(options_);
  }

  // Must run once before any drawing. It copies the shared face pointers and creates a stream
  // surface of width_ × height_ points that writes into bytes_.
  Status Start() {
    const Faces& faces = SharedFaces();
    if (!faces.regular.has_value()) return Fail("PDF font", faces.regular.error());
    if (!faces.bold.has_value()) return Fail("PDF podebljani font", faces.bold.error());
    faces_ = {*faces.regular, *faces.bold};
    surface_ = cairo_pdf_surface_create_for_stream(AppendToString, &bytes_, width_, height_);
    if (const cairo_status_t s = cairo_surface_status(surface_); s != CAIRO_STATUS_SUCCESS) {
      return Fail(Error::Format("izrada PDF-a: %w", CairoError(s)));
    }
    // From here on, errors from drawing calls collect in the context's status, which Finish
    // checks.
    cr_ = cairo_create(surface_);
    // Unhinted metrics: text widths in points as the face defines them.
    options_ = cairo_font_options_create();
    cairo_font_options_set_hint_metrics(options_, CAIRO_HINT_METRICS_OFF);
    cairo_font_options_set_hint_style(options_, CAIRO_HINT_STYLE_NONE);
    cairo_set_font_options(cr_, options_);
    // Stroke width stays at this value until a layout calls LineWidth.
    cairo_set_line_width(cr_, 0.5);
    return {};
  }

  // Pages open lazily: the first call only marks a page open, and each later call closes the
  // previous page. Finish never calls show_page, so the last page is completed when the surface is
  // finished.
  void AddPage() {
    if (page_open_) cairo_show_page(cr_);
    page_open_ = true;
  }

  // Size is compared too, so a 6.8-point cell after a 7-point one resets the font. size_ starts at
  // 0, so the first call always sets a face, even for regular text.
  void Font(bool bold, double size) {
    // Most cells repeat the font of the cell before them.
    if (bold == bold_ && size == size_) return;
    cairo_set_font_face(cr_, faces_[bold ? 1 : 0]);
    cairo_set_font_size(cr_, size);
    bold_ = bold;
    size_ = size;
  }
  // Colours are only stored here. They reach cairo through Use just before each stroke, fill or
  // text, because stroke, fill and text all draw from the one cairo source.
  void TextColor(Rgb c) { text_ = c; }
  void StrokeColor(Rgb c) { stroke_ = c; }
  void FillColor(Rgb c) { fill_ = c; }
  // Unlike the colours, the width goes straight to cairo and stays in force for the rest of the
  // document, across pages.
  void LineWidth(double w) { cairo_set_line_width(cr_, w); }

  void Line(double x1, double y1, double x2, double y2) {
    Use(stroke_);
    cairo_move_to(cr_, x1, y1);
    cairo_line_to(cr_, x2, y2);
    cairo_stroke(cr_);
  }

  // fill_preserve keeps the path when an outline follows, since a plain fill would consume it
  // before the stroke.
  void Rect(double x, double y, double w, double h, bool fill, bool outline) {
    cairo_rectangle(cr_, x, y, w, h);
    if (fill) {
      Use(fill_);
      if (outline) {
        cairo_fill_preserve(cr_);
      } else {
        cairo_fill(cr_);
      }
    }
    if (outline) {
      Use(stroke_);
      cairo_stroke(cr_);
    }
  }

  // A text whose line (one font size high) starts at (x, y).
  void Text(double x, double y, std::string_view text) { Show(x, y + 0.8 * size_, text); }

  // A text in a cell of the given size, centred vertically and aligned
  // horizontally inside the cell's width.
  void Cell(double x, double y, double w, double h, std::string_view text, Align align) {
    // Empty text draws nothing and is not measured.
    if (text.empty()) return;
    double left = x;
    if (align != Align::kLeft) {
      // Width is the unhinted advance at the current font, so Font must be set before Cell. With
      // x=100, w=120 and a 40-point text, right alignment starts it at 180 and centring at 140.
      const double width = Width(text);
      left = align == Align::kRight ? x + w - width : x + (w - width) / 2;
    }
    // The baseline sits 0.3 of the font size below the cell's middle: y=115, h=10 and size 8 give
    // a baseline of 122.4.
    Show(left, y + h / 2 + 0.3 * size_, text);
  }

  // The context's status is checked first, because drawing calls report failures only there. The
  // context is then destroyed before the surface is finished so that all output lands in bytes_
  // before the move; no drawing may follow.
  Result<std::string> Finish() {
    if (const cairo_status_t s = cairo_status(cr_); s != CAIRO_STATUS_SUCCESS) return Fail(CairoError(s));
    cairo_destroy(cr_);
    cr_ = nullptr;
    cairo_surface_finish(surface_);
    if (const cairo_status_t s = cairo_surface_status(surface_); s != CAIRO_STATUS_SUCCESS) {
      return Fail(Error::Format("izrada PDF-a: %w", CairoError(s)));
    }
    return std::move(bytes_);
  }

 private:
  void Use(Rgb c) { cairo_set_source_rgb(cr_, c.r, c.g, c.b); }

  // Copied into a std::string because cairo needs NUL-terminated UTF-8. x_advance is how far the
  // pen moves, which is what the alignment arithmetic needs.
  double Width(std::string_view text) {
    const std::string s(text);
    cairo_text_extents_t extents;
    cairo_text_extents(cr_, s.c_str(), &extents);
    return extents.x_advance;
  }

  // Sets the text colour every time, because strokes and fills in between change the shared cairo
  // source.
  void Show(double x, double baseline, std::string_view text) {
    if (text.empty()) return;
    const std::string s(text);
    Use(text_);
    cairo_move_to(cr_, x, baseline);
    cairo_show_text(cr_, s.c_str());
  }

  double width_, height_;
  std::string bytes_;
  // Index 0 is regular and 1 is bold, matching g_ft_faces and the bool index in Font.
  std::array<cairo_font_face_t*, 2> faces_{};
  cairo_font_options_t* options_ = nullptr;
  cairo_surface_t* surface_ = nullptr;
  cairo_t* cr_ = nullptr;
  bool page_open_ = false;
  bool bold_ = false;
  // bold_ and size_ mirror what was last sent to cairo, so Font can skip repeated calls.
  double size_ = 0;
  Rgb text_{0, 0, 0}, stroke_{0, 0, 0}, fill_{1, 1, 1};
};

// Payslip page geometry (A4 portrait).
constexpr double kPortraitWidth = 595;
constexpr double kPortraitHeight = 842;
constexpr double kMargin = 36;
// 595 − 72 = 523 points of content; kHalfWidth is 261.5.
constexpr double kContentWidth = kPortraitWidth - 2 * kMargin;
constexpr double kHalfWidth = kContentWidth / 2;
// Each left edge is the previous edge plus the previous width: 36+218=254, 254+74=328, 328+68=396,
// 396+85=481.
constexpr std::array<double, 5> kPayslipX = {36, 254, 328, 396, 481};
// The last column takes what remains, 523 − 445 = 78, so the table ends at 559, the right margin.
constexpr std::array<double, 5> kPayslipW = {218, 74, 68, 85, kContentWidth - 218 - 74 - 68 - 85};

void BoxCell(PdfDocument& pdf, std::string_view text, Align align, bool bold, double x, double y, double w, double h,
             double size) {
  pdf.Font(bold, size);
  pdf.Rect(x, y, w, h, false, true);
  // The text cell is inset 5 points on each side and starts (h − size)/2 + 1 below the top: h=22
  // and size 8.5 give 7.75 down and a height of 11.5. Texts over 72 code points are clipped.
  pdf.Cell(x + 5, y + (h - size) / 2 + 1, w - 10, size + 3, Clipped(text, 72), align);
}

bool StartsWith(std::string_view text, std::string_view prefix) { return text.substr(0, prefix.size()) == prefix; }

// Rows are read from fixed 1-based positions 1–23, so the preview's rows must follow that order.
Status DrawPayslipPage(PdfDocument& pdf, const ReportPreview& p) {
  pdf.AddPage();
  pdf.TextColor(ColorOf(20, 20, 20));
  pdf.StrokeColor(ColorOf(145, 145, 145));
  pdf.LineWidth(0.45);
  pdf.Font(true, 13);
  // Right-aligned in a box that ends at 559, the right margin.
  pdf.Cell(345, 22, 214, 18, "PLATNI LISTIĆ \u00B7 " + p.payroll_type, Align::kRight);
  pdf.Line(36, 51, 559, 51);

  const std::string_view subtitle = p.subtitle;
  // The text before the first separator; when there is none, find gives npos and substr keeps the
  // whole subtitle.
  const std::string_view label = subtitle.substr(0, subtitle.find(kReportSeparator));
  const std::string department = IsBlank(p.department_name) ? "\u2014" : p.department_name;
  BoxCell(pdf, "Izvještaj za mjesec: " + std::string(label), Align::kLeft, true, 36, 59, kHalfWidth, 22, 8.5);
  BoxCell(pdf, "Odjel: " + department, Align::kRight, true, 36 + kHalfWidth, 59, kHalfWidth, 22, 8);
  BoxCell(pdf, "Djelatnik: " + p.employee_name, Align::kLeft, true, 36, 81, kHalfWidth, 22, 8.5);
  BoxCell(pdf, "Šifra: " + p.employee_code, Align::kRight, true, 36 + kHalfWidth, 81, kHalfWidth, 22, 8);

  // Checked after the header is drawn; on failure the caller drops the whole document.
  if (p.rows.size() < 23) return Fail(kErrInvalidReportFilter);
  double y = 112;
  struct Section {
    const char* title;
    std::size_t first, last;  // 1-based row numbers
  };
  // The sections cover rows 1–23 without gaps, so the 23-row check above must follow the last
  // value here.
  constexpr std::array<Section, 4> kSections{
      {{"OBRAČUN SATI", 1, 11}, {"AKONTACIJA", 12, 12}, {"NAKNADE I DODACI", 13, 17}, {"OBUSTAVE", 18, 23}}};
  constexpr std::array<const char*, 5> kHeads = {"Naziv", "Broj sati / opis", "Dodatak", "Satnica", "Iznos"};
  // Each section adds 12 for its title, 15 for the head row and 11 after, plus 13 per row: 4×38 +
  // 23×13 = 451, so the tables end at y=563.
  for (const Section& section : kSections) {
    pdf.Font(true, 8.5);
    pdf.Text(36, y, section.title);
    y += 12;
    for (std::size_t c = 0; c < 5; ++c) {
      BoxCell(pdf, kHeads[c], c == 0 ? Align::kLeft : Align::kRight, true, kPayslipX[c], y, kPayslipW[c], 15, 7);
    }
    y += 15;
    for (std::size_t r = section.first; r <= section.last; ++r) {
      const std::vector<std::string>& row = p.rows[r - 1];
      if (row.size() < 5) return Fail(kErrInvalidReportFilter);
      // Rows whose name starts with "Ukupno" are drawn bold.
      const bool bold = StartsWith(row[0], "Ukupno");
      for (std::size_t c = 0; c < 5; ++c) {
        BoxCell(pdf, row[c], c == 0 ? Align::kLeft : Align::kRight, bold, kPayslipX[c], y, kPayslipW[c], 13, 6.8);
      }
      y += 13;
    }
    y += 11;
  }

  if (y > kPortraitHeight - 175) {
    pdf.AddPage();
    y = 42;
  }
  pdf.Font(true, 9);
  pdf.Text(36, y, "REKAPITULACIJA");
  y += 12;
  // Two labels are renamed and one is emphasised at 9 points; all other labels print as given.
  for (const ReportValueView& total : p.totals) {
    const std::string_view label_text = total.label == "Na račun"   ? "Prvi dio"
                                        : total.label == "Gotovina" ? "Drugi dio"
                                                                    : std::string_view(total.label);
    const bool emphasized = total.label == "Ukupno za isplatu";
    const double size = emphasized ? 9 : 7.5;
    // The label column is 523 − 145 = 378 points wide, and the value column fills the last 145
    // points, up to 559.
    BoxCell(pdf, label_text, Align::kLeft, emphasized, 36, y, kContentWidth - 145, 16, size);
    BoxCell(pdf, total.value, Align::kRight, emphasized, 36 + kContentWidth - 145, y, 145, 16, size);
    y += 16;
  }
  y += 10;

  if (!p.note.empty()) {
    pdf.Font(false, 7.5);
    pdf.Text(36, y, "Napomena: " + Clipped(p.note, 100));
  }

  // The signature lines sit at a fixed 784 points, however far the tables reached.
  constexpr double kSignatureY = kPortraitHeight - 58;
  pdf.Font(false, 8);
  pdf.Line(36, kSignatureY, 226, kSignatureY);
  pdf.Text(36, kSignatureY + 6, "Operater: " + (IsBlank(p.operator_name) ? std::string("\u2014") : p.operator_name));
  pdf.Line(369, kSignatureY, 559, kSignatureY);
  pdf.Cell(369, kSignatureY + 6, 190, 12, "Potpis djelatnika", Align::kCenter);
  return {};
}

// Tabular report geometry (A4 landscape).
constexpr double kLandscapeWidth = 842;
constexpr double kLandscapeHeight = 595;
constexpr double kTableX = 38;
// 842 − 76 = 766 points between the 38-point margins.
constexpr double kTableWidth = kLandscapeWidth - 76;
constexpr double kRowHeight = 23;

// weight is the column's share of the table width; clip is the number of code points a cell keeps
// before Clipped cuts it.
struct TabularColumn {
  double weight = 1;
  double width = 0;
  Align align = Align::kLeft;
  bool emphasis = false;
  std::size_t clip = 5;
};

// A known type with an unexpected column count keeps the defaults: equal widths, all left-aligned,
// none emphasised. Unknown types get equal widths with the last three columns right-aligned and
// emphasised.
std::vector<TabularColumn> TabularColumns(const ReportPreview& p) {
  const std::size_t n = p.columns.size();
  std::vector<TabularColumn> columns(n);
  // Weights, then the 1-based first right-aligned and first emphasized column.
  const auto apply = [&columns](std::initializer_list<double> weights, std::size_t right_from, std::size_t bold_from) {
    std::size_t i = 0;
    for (double w : weights) {
      columns[i].weight = w;
      // With right_from 4, the fourth column and all later ones are right-aligned.
      columns[i].align = i + 1 >= right_from ? Align::kRight : Align::kLeft;
      columns[i].emphasis = i + 1 >= bold_from;
      ++i;
    }
  };
  const std::string_view type = p.type;
  if (type == kReportTypeCashOrder && n == 4) {
    apply({10, 36, 32, 22}, 4, 4);
  } else if (type == kReportTypeEmployeeCard && n == 9) {
    apply({9, 21, 7, 8, 11, 11, 11, 11, 11}, 4, 5);
  } else if ((type == kReportTypeMonthlyOverview || type == kReportTypeDepartmentOverview) && n == 10) {
    apply({7, 20, 13, 6, 8, 10, 10, 10, 10, 10}, 5, 6);
  } else if (type != kReportTypeCashOrder && type != kReportTypeEmployeeCard && type != kReportTypeMonthlyOverview &&
             type != kReportTypeDepartmentOverview) {
    // With three columns or fewer, every column is right-aligned and emphasised.
    const std::size_t from = n > 3 ? n - 3 : 0;
    for (std::size_t i = from; i < n; ++i) {
      columns[i].align = Align::kRight;
      columns[i].emphasis = true;
    }
  }
  double sum = 0;
  for (const TabularColumn& c : columns) sum += c.weight;
  for (TabularColumn& c : columns) {
    // The cash order's weights sum to 100, so its second column gets 36×766/100 = 275.76 points.
    c.width = c.weight * kTableWidth / sum;
    // About 3.7 points per character after 8 points of padding, never fewer than 5: (275.76 −
    // 8)/3.7 = 72.4 gives 72.
    c.clip = std::max<std::size_t>(5, static_cast<std::size_t>((c.width - 8) / 3.7));
  }
  return columns;
}

// The table body starts at y=132, the bottom of the head row (109 + 23). The function leaves the
// font bold at 8 points and changes the text colour, so callers reset both for body rows.
void DrawTableHead(PdfDocument& pdf, const ReportPreview& p, const std::vector<TabularColumn>& columns) {
  pdf.AddPage();
  pdf.FillColor(ColorOf(28, 83, 133));
  pdf.Rect(kTableX, 34, kTableWidth, 5, true, false);
  pdf.Font(true, 18);
  pdf.TextColor(ColorOf(25, 45, 64));
  pdf.Text(kTableX, 60, p.title);
  pdf.Font(false, 9);
  pdf.TextColor(ColorOf(91, 106, 121));
  pdf.Text(kTableX, 85, p.subtitle);
  pdf.StrokeColor(ColorOf(190, 203, 215));
  pdf.Font(true, 8);
  pdf.TextColor(ColorOf(43, 62, 80));
  pdf.FillColor(ColorOf(232, 239, 246));
  double x = kTableX;
  for (std::size_t c = 0; c < columns.size(); ++c) {
    pdf.Rect(x, 109, columns[c].width, 23, true, true);
    pdf.Cell(x + 4, 115, columns[c].width - 8, 10, Clipped(p.columns[c], columns[c].clip), columns[c].align);
    x += columns[c].width;
  }
}

}  // namespace

std::u32string MissingGlyphs(std::string_view text) {
  const Faces& faces = SharedFaces();
  std::u32string missing;
  std::size_t i = 0;
  while (i < text.size()) {
    const auto byte = static_cast<unsigned char>(text[i]);
    // The lead byte decides the length: below 0x80 one byte, below 0xE0 two, below 0xF0 three,
    // otherwise four.
    const int length = byte < 0x80 ? 1 : byte < 0xE0 ? 2 : byte < 0xF0 ? 3 : 4;
    // Keeps the payload bits of the lead byte. "č" is C4 8D: (0xC4 & 0x1F) << 6 | 0x0D = 0x10D.
    char32_t c = length == 1 ? byte : byte & (0x3F >> (length - 1));
    // A sequence cut short by the end of the text is decoded from the bytes that are present.
    for (int k = 1; k < length && i + k < text.size(); ++k)
      c = c << 6 | (static_cast<unsigned char>(text[i + k]) & 0x3F);
    i += length;
    // The faces are only read here, and only once loaded.
    if (!faces.regular.has_value() || !faces.bold.has_value() || FT_Get_Char_Index(g_ft_faces[0], c) == 0 ||
        FT_Get_Char_Index(g_ft_faces[1], c) == 0) {
      missing += c;
    }
  }
  return missing;
}

std::string Clipped(std::string_view text, std::size_t n) {
  std::string flat(text);
  for (char& c : flat) {
    if (c == '\n' || c == '\r') c = ' ';
  }
  const std::string_view trimmed = TrimSpace(flat);
  // Count code points: every byte that does not continue a UTF-8 sequence.
  std::size_t count = 0;
  std::size_t cut = trimmed.size();
  for (std::size_t i = 0; i < trimmed.size(); ++i) {
    if ((static_cast<unsigned char>(trimmed[i]) & 0xC0) == 0x80) continue;
    // cut is the byte offset of the n-th code point, where the first n − 1 end. With n=3, "abcd"
    // gets cut=2 and gives "ab…".
    if (count == n - 1 && cut == trimmed.size()) cut = i;
    ++count;
  }
  // A text of exactly n code points is kept whole.
  if (count <= n) return std::string(trimmed);
  return std::string(trimmed.substr(0, n == 0 ? 0 : cut)) + "\u2026";
}

// A page that fails aborts the whole render, and the partial bytes are discarded with pdf.
Result<std::string> RenderPayslipPDFs(const std::vector<ReportPreview>& previews) {
  if (previews.empty()) return Fail(kErrNoFinishedEntries);
  PdfDocument pdf(kPortraitWidth, kPortraitHeight);
  RETURN_IF_ERROR(pdf.Start());
  for (const ReportPreview& p : previews) RETURN_IF_ERROR(DrawPayslipPage(pdf, p));
  return pdf.Finish();
}

// Start runs before the column check, so a font or cairo error is reported ahead of
// kErrInvalidReportFilter.
Result<std::string> RenderTabularReportPDF(const ReportPreview& p) {
  PdfDocument pdf(kLandscapeWidth, kLandscapeHeight);
  RETURN_IF_ERROR(pdf.Start());
  if (p.columns.empty()) return Fail(kErrInvalidReportFilter);
  const std::vector<TabularColumn> columns = TabularColumns(p);
  DrawTableHead(pdf, p, columns);
  double y = 132;
  pdf.Font(false, 8);
  std::size_t index = 0;
  for (const std::vector<std::string>& row : p.rows) {
    // A row that would pass 595 − 88 = 507 opens a new page with the head repeated. Rows start at
    // 132 and are 23 high, so 16 fit (the last ends at 500); the 17th would end at 523.
    if (y + kRowHeight > kLandscapeHeight - 88) {
      DrawTableHead(pdf, p, columns);
      y = 132;
      // Set again because DrawTableHead leaves the font bold.
      pdf.Font(false, 8);
    }
    // The stripe follows the overall row index, so it carries on across pages.
    pdf.FillColor(index % 2 == 0 ? ColorOf(255, 255, 255) : ColorOf(248, 250, 252));
    pdf.TextColor(ColorOf(45, 58, 70));
    double x = kTableX;
    for (std::size_t c = 0; c < columns.size(); ++c) {
      // Rows shorter than the column list get empty cells; cells beyond the columns are ignored.
      const std::string_view cell = c < row.size() ? std::string_view(row[c]) : std::string_view();
      pdf.Rect(x, y, columns[c].width, kRowHeight, true, true);
      pdf.Font(columns[c].emphasis, 8);
      pdf.Cell(x + 4, y + 6, columns[c].width - 8, 10, Clipped(cell, columns[c].clip), columns[c].align);
      x += columns[c].width;
    }
    y += kRowHeight;
    ++index;
  }

  y += 14;
  // All totals must fit above 551, at 19 points each, or they move together to a new page without
  // a head. Sixteen rows put y at 514, and 7 totals need 133 points, so they move.
  if (static_cast<double>(p.totals.size()) * 19 + y > kLandscapeHeight - 44) {
    pdf.AddPage();
    y = 48;
  }
  pdf.Font(true, 9);
  for (const ReportValueView& total : p.totals) {
    pdf.FillColor(ColorOf(249, 251, 253));
    pdf.StrokeColor(ColorOf(190, 203, 215));
    // The label box spans 474–674 and the value box 674–804, each with text inset 6 points. The
    // boxes start 5 points above y so the 10-point text line sits inside them.
    pdf.Rect(474, y - 5, 200, 19, true, true);
    pdf.Rect(674, y - 5, 130, 19, true, true);
    pdf.TextColor(ColorOf(55, 72, 87));
    pdf.Cell(480, y, 188, 10, total.label, Align::kLeft);
    pdf.TextColor(ColorOf(18, 48, 75));
    pdf.Cell(680, y, 118, 10, total.value, Align::kRight);
    y += 19;
  }

  // A note made only of blanks is skipped; any other note is clipped at 120 code points.
  if (!IsBlank(p.note)) {
    y += 8;
    pdf.Font(false, 8);
    pdf.TextColor(ColorOf(87, 99, 111));
    pdf.Text(kTableX, y, "Napomena: " + Clipped(p.note, 120));
  }
  return pdf.Finish();
}

// entries is only used for payslip batches. Each entry becomes its own preview, built from the
// batch preview and the month label taken from the subtitle.
Result<std::string> RenderReportPDF(const std::vector<ReportEntry>& entries, const ReportPreview& preview) {
  if (preview.type == kReportTypePayslipBatch) {
    const std::string_view subtitle = preview.subtitle;
    const std::string_view label = subtitle.substr(0, subtitle.find(kReportSeparator));
    std::vector<ReportPreview> pages;
    pages.reserve(entries.size());
    // An empty entries list gives no pages, which RenderPayslipPDFs rejects with
    // kErrNoFinishedEntries.
    for (const ReportEntry& e : entries) pages.push_back(BuildPayslipPreview(preview, label, e));
    return RenderPayslipPDFs(pages);
  }
  if (preview.type == kReportTypePayslip) return RenderPayslipPDFs({preview});
  return RenderTabularReportPDF(preview);
}

}  // namespace kelmira

// Fixed records of the PostScript page: prolog, colours, dash patterns, fonts and legend texts.
#pragma once
#include <array>
#include <string_view>

namespace korva::plot {

// Pen codes of `plot`.
inline constexpr int kPenDraw = 2;
inline constexpr int kPenMove = 3;
inline constexpr int kPenEndPage = 999;

// Prolog records, each blank-padded to kPrologWidth characters (the procedure line is 68).
inline constexpr std::size_t kPrologWidth = 70;
inline constexpr std::string_view kHeader = "%!PS-Adobe-3.0";
// Document comments: one page, drawn turned by 90 degrees on the sheet, so that viewers
// show it upright (landscape) without being told.
inline constexpr std::array<std::string_view, 3> kDocumentComments = {
    "%%Orientation: Landscape", "%%Pages: 1", "%%EndComments"};
inline constexpr std::array<std::string_view, 2> kPageComments = {"%%Page: 1 1",
                                                                   "%%PageOrientation: Landscape"};
inline constexpr std::string_view kRlineto = "/rl {rlineto} def";
inline constexpr std::string_view kShowAgain = "/s  {show  } def";
inline constexpr std::string_view kLandscape = "610 20 translate 90 rotate";

// Records of `newpen` and `dash`, indexed by their code.
inline constexpr std::array<std::string_view, 4> kColourRecords = {
    " 0 0 0 setrgbcolor",  // 0 black
    " 1 0 0 setrgbcolor",  // 1 red
    " 0 1 0 setrgbcolor",  // 2 green
    " 0 0 1 setrgbcolor",  // 3 blue
};
inline constexpr std::array<std::string_view, 4> kDashRecords = {
    "[5 0] 0 setdash",      // 0 solid
    "[5 3] 0 setdash",      // 1 long dashes
    "[2 3] 0 setdash",      // 2 short dashes
    "[6 4 2 4] 0 setdash",  // 3 dash-dot
};

// Font records of `axis` and `symbo1`, blank-padded to kFontRecordWidth characters.
inline constexpr std::size_t kFontRecordWidth = 80;
inline constexpr std::string_view kAxisFont = "/Courier-Bold findfont [10 0 0 12 0 0] makefont setfont";
inline constexpr std::string_view kLegendFont = "/Times-Roman findfont [14 0 0 14 0 0] makefont setfont";
inline constexpr std::string_view kGreekFont = "/Symbol findfont [14 0 0 14 0 0] makefont setfont";

// Texts of the legend of the psi-lambda diagram (`symbo1`).
inline constexpr std::string_view kAllEvents = "(All events) s";
inline constexpr std::string_view kNoEvents = "(No events) s";
inline constexpr std::string_view kEventsAbove = "(Events with I(cps) >) s";
inline constexpr std::string_view kArePlotted = "(are plotted in the) s";
inline constexpr std::string_view kPsiLambda = "(y-l) s";  // psi-lambda in the Symbol font
inline constexpr std::string_view kDiagram = "(-diagram) s";

// Longest texts the primitives show.
inline constexpr int kSymbolMaxChars = 86;
inline constexpr int kAxisLabelMaxChars = 68;

}  // namespace korva::plot

#pragma once
// The read-only notes of the ROI pages are rich-text files beside the
// program. Qt reads no rich-text format, so a small reader takes what the
// notes use: paragraphs and line breaks, bold, tabs, and the escapes of
// special characters (\\ \{ \} \'hh in the Windows-1252 code page, \uN with
// its fallback characters); every other control word is dropped, and so are
// destination groups (\*, font and colour tables, styles, document
// information, pictures, headers and footers).
#include <string>
#include <vector>

class QTextBrowser;

struct TRtfRun {
    std::string Text;  // UTF-8; "\n" for a line break inside the paragraph
    bool Bold = false;
    bool operator==(const TRtfRun&) const = default;
};
using TRtfParagraph = std::vector<TRtfRun>;

// The paragraphs of a rich text (adjacent runs of the same weight joined;
// empty paragraphs at the end dropped).
std::vector<TRtfParagraph> ParseRtf(const std::string& Rtf);
// The paragraphs as HTML for a text browser.
std::string RtfParagraphsToHtml(const std::vector<TRtfParagraph>& Paragraphs);

// Shows the note of FileName in Box; throws StmxError("Can't open " +
// FileName) when the file cannot be read (Box is then left as it was).
void LoadRtfNote(QTextBrowser* Box, const std::string& FileName);

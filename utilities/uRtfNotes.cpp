#include "uRtfNotes.h"

#include <QTextBrowser>
#include <cctype>
#include <cstdint>
#include <fstream>
#include <sstream>

#include "AppUserInterface.h"
#include "StmxErrors.h"

namespace {

// Windows-1252 code points of the bytes 0x80..0x9F (0 where undefined).
const uint16_t Cp1252High[32] = {0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                 0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0,      0x017D, 0,
                                 0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

// Encodes one code point as one to four UTF-8 bytes; e.g. 0xA0 is below 0x800, so it gives
// 0xC0|0x02 = 0xC2 and then 0x80|0x20 = 0xA0.
void AppendUtf8(std::string& out, uint32_t cp) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

// Bytes 0x80..0x9F are looked up in the table, and a zero entry becomes '?'. Any other byte is
// taken as the code point of the same number.
uint32_t CodePointOfByte(unsigned char b) {
    if (b >= 0x80 && b < 0xA0) return Cp1252High[b - 0x80] ? Cp1252High[b - 0x80] : '?';
    return b;
}

// A linear search of a fixed list; a match makes Word set Skip for the rest of the enclosing
// group.
bool IsDestination(const std::string& word) {
    static const char* const names[] = {
        "fonttbl", "colortbl", "stylesheet", "info", "pict", "header", "headerl", "headerr", "headerf",
        "footer", "footerl", "footerr", "footerf", "object", "listtable", "listoverridetable", "rsidtbl",
        "generator", "themedata", "colorschememapping", "datastore", "latentstyles", "xmlnstbl", "filetbl",
        "revtbl", "footnote", "field", "fldinst", "bkmkstart", "bkmkend", "shp", "nonshppict", "mmathPr"};
    for (const char* n : names)
        if (word == n) return true;
    return false;
}

class TRtfReader {
public:
    // Starts with one empty paragraph so that AddText and NewParagraph always have a back() to
    // use. s_ is a reference, so the string must outlive the reader; ParseRtf uses the reader
    // within a single expression.
    explicit TRtfReader(const std::string& rtf) : s_(rtf) { paragraphs_.emplace_back(); }

    // A single pass. An unmatched '}' is ignored, and raw line ends are skipped because paragraphs
    // come only from \par or an escaped line end.
    std::vector<TRtfParagraph> Read() {
        while (pos_ < s_.size()) {
            const char c = s_[pos_++];
            if (c == '{') {
                stack_.push_back(state_);
            } else if (c == '}') {
                if (!stack_.empty()) {
                    state_ = stack_.back();
                    stack_.pop_back();
                }
            } else if (c == '\\') {
                ControlSymbolOrWord();
            } else if (c == '\r' || c == '\n') {
                // Line ends of the file are no text.
            } else {
                AddCodePoint(CodePointOfByte(static_cast<unsigned char>(c)));
            }
        }
        while (paragraphs_.size() > 1 && paragraphs_.back().empty()) paragraphs_.pop_back();
        // After trailing empty paragraphs are trimmed, one empty paragraph left means no text, and
        // an empty vector is returned. E.g. "{\rtf1 Hi\par}" gives the one paragraph "Hi", since
        // the paragraph that \par opened is trimmed.
        if (paragraphs_.size() == 1 && paragraphs_[0].empty()) paragraphs_.clear();
        return paragraphs_;
    }

private:
    // The per-group state, copied onto stack_ at '{' so that changes made inside a group are
    // undone at its '}'.
    struct TState {
        bool Bold = false;
        bool Skip = false;  // inside a destination group
        int FallbackCount = 1;  // \ucN
    };
    const std::string& s_;
    size_t pos_ = 0;
    TState state_;
    std::vector<TState> stack_;
    std::vector<TRtfParagraph> paragraphs_;
    // This is kept outside TState, so a pending fallback count carries on across group ends.
    int pendingFallback_ = 0;  // characters still to drop after \uN

    // Text joins the last run when its weight matches and starts a new run otherwise. Skipped text
    // is dropped here, so every text path obeys Skip.
    void AddText(const std::string& text) {
        if (state_.Skip) return;
        TRtfParagraph& p = paragraphs_.back();
        if (!p.empty() && p.back().Bold == state_.Bold)
            p.back().Text += text;
        else
            p.push_back({text, state_.Bold});
    }

    void AddCodePoint(uint32_t cp) {
        if (pendingFallback_ > 0) {
            --pendingFallback_;
            return;
        }
        std::string t;
        AppendUtf8(t, cp);
        AddText(t);
    }

    // Inside a skipped group no paragraph is opened, so a destination cannot split the text around
    // it.
    void NewParagraph() {
        if (!state_.Skip) paragraphs_.emplace_back();
    }

    // Runs just after a backslash. A non-letter is a one-character control symbol; letters form a
    // control word, followed by an optional signed number and one space delimiter.
    void ControlSymbolOrWord() {
        if (pos_ >= s_.size()) return;
        const char c = s_[pos_];
        if (!std::isalpha(static_cast<unsigned char>(c))) {
            ++pos_;
            switch (c) {
            case '\\':
            case '{':
            case '}':
                AddCodePoint(static_cast<unsigned char>(c));
                break;
            // \'hh takes exactly two hex digits; e.g. \'e9 gives 14*16+9 = 233. With fewer digits,
            // those that were read are consumed and nothing is added.
            case '\'': {
                int value = 0, digits = 0;
                while (digits < 2 && pos_ < s_.size() && std::isxdigit(static_cast<unsigned char>(s_[pos_]))) {
                    const char h = s_[pos_++];
                    value = value * 16 + (std::isdigit(static_cast<unsigned char>(h)) ? h - '0'
                                                                                       : std::tolower(h) - 'a' + 10);
                    ++digits;
                }
                if (digits == 2) AddCodePoint(CodePointOfByte(static_cast<unsigned char>(value)));
                break;
            }
            // \* marks the rest of the group as an ignorable destination, whatever word follows
            // it.
            case '*':
                state_.Skip = true;
                break;
            case '~':
                AddCodePoint(0xA0);
                break;
            case '_':
                AddCodePoint('-');
                break;
            // A backslash before a raw line end counts as a paragraph break.
            case '\r':
            case '\n':
                NewParagraph();
                break;
            default:
                break;  // \- and other symbols
            }
            return;
        }
        std::string word;
        while (pos_ < s_.size() && std::isalpha(static_cast<unsigned char>(s_[pos_]))) word += s_[pos_++];
        bool hasParam = false, negative = false;
        long param = 0;
        if (pos_ < s_.size() && s_[pos_] == '-') {
            negative = true;
            ++pos_;
        }
        while (pos_ < s_.size() && std::isdigit(static_cast<unsigned char>(s_[pos_]))) {
            hasParam = true;
            // Past a million the parameter stops growing, but its digits are still consumed, so a
            // long number cannot overflow.
            if (param < 1000000) param = param * 10 + (s_[pos_] - '0');
            ++pos_;
        }
        if (negative) param = -param;
        if (pos_ < s_.size() && s_[pos_] == ' ') ++pos_;  // the delimiter belongs to the word
        Word(word, hasParam, param);
    }

    void Word(const std::string& word, bool hasParam, long param) {
        if (IsDestination(word)) {
            state_.Skip = true;
        } else if (word == "par") {
            NewParagraph();
        } else if (word == "line") {
            AddText("\n");
        } else if (word == "tab") {
            AddText("\t");
        } else if (word == "b") {
            // \b and \b1 turn bold on; \b0 turns it off.
            state_.Bold = !hasParam || param != 0;
        } else if (word == "plain") {
            state_.Bold = false;
        } else if (word == "uc") {
            if (hasParam && param >= 0) state_.FallbackCount = static_cast<int>(param);
        } else if (word == "u") {
            if (!hasParam) return;
            uint32_t cp = static_cast<uint32_t>(param < 0 ? param + 65536 : param);
            AddCodePoint(cp);
            // This is set after AddCodePoint, so the Unicode character itself is not taken for a
            // fallback.
            pendingFallback_ = state_.FallbackCount;
        } else if (word == "emdash") {
            AddCodePoint(0x2014);
        } else if (word == "endash") {
            AddCodePoint(0x2013);
        } else if (word == "bullet") {
            AddCodePoint(0x2022);
        } else if (word == "lquote") {
            AddCodePoint(0x2018);
        } else if (word == "rquote") {
            AddCodePoint(0x2019);
        } else if (word == "ldblquote") {
            AddCodePoint(0x201C);
        } else if (word == "rdblquote") {
            AddCodePoint(0x201D);
        }
        // Every other control word is dropped.
    }
};

// A "\n" from \line becomes <br> and a tab becomes an em space. UTF-8 bytes pass through
// unchanged, since none of them equals the ASCII cases.
std::string HtmlEscaped(const std::string& text) {
    std::string out;
    for (char c : text) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        case '\n': out += "<br>"; break;
        case '\t': out += "&emsp;"; break;
        default: out += c;
        }
    }
    return out;
}

}  // namespace

std::vector<TRtfParagraph> ParseRtf(const std::string& Rtf) { return TRtfReader(Rtf).Read(); }

// The zero margin stops the browser from adding space between paragraphs. An empty paragraph gets
// &nbsp; so that a blank line keeps its height.
std::string RtfParagraphsToHtml(const std::vector<TRtfParagraph>& Paragraphs) {
    std::string html = "<html><body>";
    for (const TRtfParagraph& p : Paragraphs) {
        html += "<p style=\"margin:0\">";
        if (p.empty()) html += "&nbsp;";
        for (const TRtfRun& r : p) html += r.Bold ? "<b>" + HtmlEscaped(r.Text) + "</b>" : HtmlEscaped(r.Text);
        html += "</p>";
    }
    html += "</body></html>";
    return html;
}

// The file is read in binary so the reader gets the exact bytes. setHtml is reached only after
// reading succeeds, so a failure leaves Box as it was.
void LoadRtfNote(QTextBrowser* Box, const std::string& FileName) {
    std::ifstream in(FileName, std::ios::binary);
    if (!in) throw StmxError("Can't open " + FileName);
    std::ostringstream text;
    text << in.rdbuf();
    if (in.bad()) throw StmxError("Can't open " + FileName);
    Box->setHtml(QStr(RtfParagraphsToHtml(ParseRtf(text.str()))));
}

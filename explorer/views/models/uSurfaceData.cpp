/*
 * Reads the mesh, shading, link and electrode files into the shared matrix and vector types, maps
 * a voxel image onto cortex vertices, computes vertex colours, and loads and saves the two
 * settings files. The text readers share TLineTokens, which holds a whole file and hands out
 * blank-separated numbers. The mesh, shading and link loaders free their target first, fill a
 * local and move it in only at the end, so a throw leaves the target empty. The settings functions
 * describe each file as a list of pointers into a TSurfaceSettings, one per line, so reading and
 * writing follow the same order.
 */
#include "uSurfaceData.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>

#include "SafeOutput.h"
#include "StmxErrors.h"
#include "TextInput.h"
#include "TextNum.h"
#include "uElectrodeFiles.h"

namespace {

// Numbers of a text read as Pascal's Read/Readln do: a number may follow on
// the next line, SkipLine drops the rest of the current one.
class TLineTokens {
public:
    // The whole file is read into memory up front. Binary mode keeps CR bytes, which IsBlank
    // treats as blanks.
    explicit TLineTokens(const std::string& fileName) : name_(fileName) {
        std::ifstream in(fileName, std::ios::binary);
        if (!in) throw StmxError("Can't open " + fileName);
        text_.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    // Moves just past the next line feed, or to the end of the text. Called right after a line's
    // last number, it drops only the rest of that line.
    void SkipLine() {
        while (pos_ < text_.size() && text_[pos_] != '\n') ++pos_;
        if (pos_ < text_.size()) ++pos_;
    }
    // Skips blanks including line ends, so a number may sit on a later line. Reaching the end of
    // the text while looking for a token throws rather than returning an empty token.
    std::string_view Token() {
        while (pos_ < text_.size() && IsBlank(text_[pos_])) ++pos_;
        if (pos_ >= text_.size()) throw StmxError("Too few numbers in " + name_);
        const size_t start = pos_;
        while (pos_ < text_.size() && !IsBlank(text_[pos_])) ++pos_;
        return std::string_view(text_).substr(start, pos_ - start);
    }
    double Real() {
        const std::string_view t = Token();
        double x = 0;
        // Infinite and NaN values are rejected, as well as text that does not parse.
        if (!ParseNumber(t, x) || !std::isfinite(x))
            throw StmxError("Not a number in " + name_ + ": " + std::string(t));
        return x;
    }
    int64_t Integer() {
        const std::string_view t = Token();
        int64_t n = 0;
        if (!ParseInteger(t, n)) throw StmxError("Not a whole number in " + name_ + ": " + std::string(t));
        return n;
    }

private:
    std::string name_, text_;
    size_t pos_ = 0;
    static bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }
};

// Bounds a count before it is used as an allocation size and narrowed to int32. A negative count,
// or one above the limit, throws.
int32_t CountOf(int64_t n, const std::string& fileName, int64_t limit) {
    if (n < 0 || n > limit) throw StmxError("Bad count in " + fileName);
    return static_cast<int32_t>(n);
}

}  // namespace

void LoadMeshFile(const std::string& FileName, TMatrix& V, TIntMatrix& F, float XShift) {
    FreeMatrix(V);
    FreeIntMatrix(F);
    TMatrix v;
    TIntMatrix f;
    TLineTokens in(FileName);
    // The first line is free text and is skipped whole.
    in.SkipLine();
    // The vertex and face counts may share a line or not, since Integer skips line ends. The
    // limits keep them inside int32 and cap the allocation.
    const int32_t n = CountOf(in.Integer(), FileName, 50'000'000);
    const int32_t m = CountOf(in.Integer(), FileName, 100'000'000);
    AllocMatrix(n, 3, v);
    for (int32_t i = 1; i <= n; ++i) {
        float* row = v.Row(i);
        row[0] = static_cast<float>(in.Real()) + XShift;
        row[1] = static_cast<float>(in.Real());
        row[2] = static_cast<float>(in.Real());
        in.SkipLine();
    }
    AllocIntMatrix(m, 3, f);
    for (int32_t i = 1; i <= m; ++i) {
        int32_t* row = f.Row(i);
        for (int j = 0; j < 3; ++j) {
            const int64_t k = in.Integer();
            // File vertex numbers are 0-based and are checked against n before the shift. With n =
            // 4, a face 0 3 2 is stored as 1 4 3, and a 4 throws.
            if (k < 0 || k >= n) throw StmxError("Face with a vertex number out of range in " + FileName);
            row[j] = static_cast<int32_t>(k + 1);
        }
        in.SkipLine();
    }
    V = std::move(v);
    F = std::move(f);
}

void LoadShadingFile(const std::string& FileName, TVector& S) {
    FreeVector(S);
    TVector s;
    TLineTokens in(FileName);
    // Unlike the mesh file there is no header line, so the count is the first number.
    const int32_t n = CountOf(in.Integer(), FileName, 50'000'000);
    AllocVector(n, s);
    for (int32_t i = 1; i <= n; ++i) s[i] = static_cast<float>(in.Real());
    S = std::move(s);
}

void LoadCortexLinksFile(const std::string& FileName, int32_t Vertices, TIntMatrix& Links) {
    FreeIntMatrix(Links);
    std::ifstream in(FileName, std::ios::binary);
    if (!in) throw StmxError("Can't open " + FileName);
    std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Each vertex needs a 16-byte record of four int32. With 1000 vertices at least 16000 bytes
    // are required, and any bytes after that are ignored.
    if (Vertices < 0 || bytes.size() < size_t(16) * static_cast<size_t>(Vertices))
        throw StmxError("Too few links in " + FileName);
    TIntMatrix links;
    AllocIntMatrix(Vertices, 4, links);
    for (int32_t i = 1; i <= Vertices; ++i) {
        int32_t* row = links.Row(i);
        std::memcpy(row, bytes.data() + size_t(16) * static_cast<size_t>(i - 1), 16);  // little-endian host
        // Only the first row[0] voxel slots are checked. Slots beyond the count keep whatever the
        // file holds.
        if (row[0] < 0 || row[0] > 3) throw StmxError("Bad link count in " + FileName);
        for (int j = 1; j <= row[0]; ++j)
            if (row[j] < 1 || row[j] > LinkVoxelCount) throw StmxError("Bad voxel number in " + FileName);
    }
    Links = std::move(links);
}

TSurfaceElectrodes ReadSurfaceElectrodes(const std::string& FileName) {
    const std::vector<TElectrodeLine> lines = ReadElectrodeLines(FileName);
    // The limit is checked on the full list before anything is allocated.
    if (lines.size() > size_t(MaxSurfaceElectrodes))
        throw StmxError("More than " + std::to_string(MaxSurfaceElectrodes) + " electrodes in " + FileName);
    TSurfaceElectrodes e;
    const int32_t n = static_cast<int32_t>(lines.size());
    AllocMatrix(n, 3, e.Pos);
    for (int32_t i = 1; i <= n; ++i) {
        const TElectrodeLine& l = lines[static_cast<size_t>(i - 1)];
        e.Pos[i][1] = static_cast<float>(l.X);
        e.Pos[i][2] = static_cast<float>(l.Y);
        e.Pos[i][3] = static_cast<float>(l.Z);
        // Labels longer than 16 characters are cut.
        e.Labels.push_back(ElectrodeName(l).substr(0, 16));
    }
    return e;
}

void MapImageToCortex(const TVector& Image, const TIntMatrix& Links, TVector& Left, TVector& Right) {
    // v lives outside the vertex loop. A vertex whose link row is missing or empty, or whose
    // voxels all lie outside the image, therefore keeps the previous vertex's value.
    auto map = [&](TVector& values, int32_t firstRow) {
        float v = 0;
        for (int32_t i = 1; i <= values.Count; ++i) {
            const int32_t r = firstRow + i - 1;
            if (r <= Links.Rows) {
                const int32_t* link = Links.Row(r);
                // best starts below any magnitude, so the first usable voxel always sets v, even a
                // 0. The strict > keeps the earlier of equal magnitudes. Voxels holding -3 and 2
                // give v = -3.
                float best = -1;
                const int32_t count = std::clamp(link[0], 0, 3);
                for (int32_t j = 1; j <= count; ++j) {
                    const int32_t voxel = link[j];
                    if (voxel < 1 || voxel > Image.Count) continue;
                    const float x = Image.Items[voxel - 1];
                    if (std::fabs(x) > best) {
                        best = std::fabs(x);
                        v = x;
                    }
                }
            }
            values.Items[i - 1] = v;
        }
    };
    map(Left, 1);
    // Right's rows follow Left's: with Left.Count 100, the right hemisphere reads link rows 101
    // onward.
    map(Right, Left.Count + 1);
}

TRgb BlendValueColor(const TValueScale* Scale, long double Value, const TRgb& Base) {
    // A value of 0 returns before the scale is consulted.
    if (!Scale || Value == 0) return Base;
    const TRgb c = Scale->Rgb(Value);
    const long double max = Scale->Max();
    // With max 10, value -5 and gamma 2, w = 0.25, so the colour is 75% base and 25% scale colour.
    // A max of 0 or less gives full weight.
    long double w = max > 0 ? std::pow(std::fabs(Value / max), Scale->Gamma()) : 1;
    if (!(w <= 1)) w = 1;  // also NaN
    const float wf = static_cast<float>(w);
    return {(1 - wf) * Base.R + wf * c.R, (1 - wf) * Base.G + wf * c.G, (1 - wf) * Base.B + wf * c.B};
}

namespace {
TRgb Shade(TRgb c, float e) {
    e = std::clamp(e, 0.0f, 1.0f);
    // f runs from 1/3 at e = 0 to 1 at e = 1, so even the darkest vertex keeps a third of its
    // colour. e = 0.5 gives 2/3.
    const float f = (2 * e + 1) / 3;
    return {c.R * f, c.G * f, c.B * f};
}
}  // namespace

TRgb CortexVertexColor(const TValueScale* Scale, const TRgb& Base, float Contrast, float Value, float Depth) {
    // Depth 0 gives e = 1 and the unshaded blend. Contrast 0.1 and depth 10 give e ≈ 0.37, which
    // keeps about 0.58 of the colour.
    return Shade(BlendValueColor(Scale, Value, Base), std::exp(-Contrast * Depth));
}

TRgb ScalpVertexColor(const TValueScale* Scale, const TRgb& Base, float Contrast, float Value, float Curvature) {
    // Curvature enters as |k|^0.7, so its sign does not matter. Contrast 5 and |k| = 1 give e ≈
    // 0.0067, close to the one-third floor.
    return Shade(BlendValueColor(Scale, Value, Base), std::exp(-Contrast * std::pow(std::fabs(Curvature), 0.7f)));
}

// ---------------------------------------------------------------- settings

namespace {

enum class TKind { Colour, CortexContrast, ScalpContrast };
struct TField {
    float* Value;
    TKind Kind;
};

// This order is the line order of the 3D settings file. The pointers aim into s, which must
// outlive the list.
std::vector<TField> Fields3D(TSurfaceSettings& s) {
    return {{&s.CortexContrast, TKind::CortexContrast}, {&s.ScalpContrast, TKind::ScalpContrast},
            {&s.ScalpColor.R, TKind::Colour},          {&s.ScalpColor.G, TKind::Colour},
            {&s.ScalpColor.B, TKind::Colour},          {&s.CortexColor.R, TKind::Colour},
            {&s.CortexColor.G, TKind::Colour},         {&s.CortexColor.B, TKind::Colour},
            {&s.ElectrodeColor.R, TKind::Colour},      {&s.ElectrodeColor.G, TKind::Colour},
            {&s.ElectrodeColor.B, TKind::Colour},      {&s.BackgroundColor.R, TKind::Colour},
            {&s.BackgroundColor.G, TKind::Colour},     {&s.BackgroundColor.B, TKind::Colour}};
}

// The 2D file holds only a subset, so the cortex and electrode fields keep their defaults here.
std::vector<TField> Fields2D(TSurfaceSettings& s) {
    return {{&s.ScalpContrast, TKind::ScalpContrast}, {&s.ScalpColor.R, TKind::Colour},
            {&s.ScalpColor.G, TKind::Colour},         {&s.ScalpColor.B, TKind::Colour},
            {&s.BackgroundColor.R, TKind::Colour},    {&s.BackgroundColor.G, TKind::Colour},
            {&s.BackgroundColor.B, TKind::Colour}};
}

// Lines past the field count are ignored, and missing lines leave the later fields untouched. Only
// a first token that parses and is finite replaces a field, after clamping by its kind.
bool LoadFields(const std::string& fileName, const std::vector<TField>& fields) {
    std::vector<std::string> lines;
    try {
        lines = ReadTextLines(fileName);
    } catch (const StmxError&) {
        return false;
    }
    for (size_t i = 0; i < fields.size() && i < lines.size(); ++i) {
        const std::vector<std::string_view> tokens = SplitBlanks(lines[i]);
        float x = 0;
        if (tokens.empty() || !ParseNumber(tokens[0], x) || !std::isfinite(x)) continue;
        switch (fields[i].Kind) {
        case TKind::Colour: x = std::clamp(x, 0.0f, 1.0f); break;
        case TKind::CortexContrast: x = std::clamp(x, MinCortexContrast, MaxCortexContrast); break;
        case TKind::ScalpContrast: x = std::clamp(x, MinScalpContrast, MaxScalpContrast); break;
        }
        *fields[i].Value = x;
    }
    return true;
}

// A setting as the decimal it was set from: the shortest decimal that reads
// back as the same single (0.1, not 0.100000001490116).
long double SettingValue(float x) {
    char buf[64];
    const auto r = std::to_chars(buf, buf + sizeof buf, x);
    long double v = x;
    // If the text does not parse, v keeps the float's own value.
    ParseNumber(std::string_view(buf, static_cast<size_t>(r.ptr - buf)), v);
    return v;
}

// Any std::exception from opening, writing or committing the file becomes false.
bool SaveFields(const std::string& fileName, const std::vector<TField>& fields) {
    try {
        TTextWriter out(fileName);
        for (const TField& f : fields) out.Line(SciText23(SettingValue(*f.Value)));
        out.Commit();
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

}  // namespace

bool LoadSettings3D(const std::string& FileName, TSurfaceSettings& S) {
    // Defaults go in first, so fields the file lacks or gets wrong keep them. The return value
    // reports only whether the file opened.
    S = TSurfaceSettings();
    return LoadFields(FileName, Fields3D(S));
}

bool LoadSettings2D(const std::string& FileName, TSurfaceSettings& S) {
    S = TSurfaceSettings();
    return LoadFields(FileName, Fields2D(S));
}

bool SaveSettings3D(const std::string& FileName, const TSurfaceSettings& S) {
    // A copy is made because the field list holds non-const pointers; the saved values are the
    // same.
    TSurfaceSettings copy = S;
    return SaveFields(FileName, Fields3D(copy));
}

bool SaveSettings2D(const std::string& FileName, const TSurfaceSettings& S) {
    TSurfaceSettings copy = S;
    return SaveFields(FileName, Fields2D(copy));
}

// 0x0000FF gives red 1, green 0, blue 0. Bits above the third byte are ignored.
TRgb ColorRefToRgb(uint32_t Color) {
    return {static_cast<float>(Color & 255) / 255.0f, static_cast<float>((Color >> 8) & 255) / 255.0f,
            static_cast<float>((Color >> 16) & 255) / 255.0f};
}

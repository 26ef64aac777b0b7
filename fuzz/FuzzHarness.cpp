/*
 * Runs one fuzz input against a target in a fresh run folder beneath a per-process temporary
 * folder, with SysDir and ExeDir pointed at a synthetic system folder built once (voxel table,
 * area list, electrodes, landmarks, lead field, plus inverse matrices made on demand). TFuzzInput
 * decodes the input: parameters first through Byte, Range and Float, then the remainder as one
 * file through FileBytes, while Step wraps each engine call. After the target returns,
 * CheckOutputs inspects the folder for leftovers and non-finite values. The seed helpers write the
 * bytes these decoders read back.
 */
#include "FuzzHarness.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "Progress.h"
#include "StmxErrors.h"
#include "VoxelGrid.h"
#include "uEEG2Tmx15.h"
#include "uElectrodeFiles.h"
#include "uInitDir01.h"
#include "uMakeLeadField1.h"
#include "uROI01.h"

namespace fs = std::filesystem;

// ---------------------------------------------------------------------------
// Input

TFuzzInput::TFuzzInput(const uint8_t* data, size_t size, std::string folder)
    : data_(data), size_(size), folder_(std::move(folder)) {}

// Past the end every read yields 0, so a short input gives the low end of each Range and an empty
// raw file.
uint8_t TFuzzInput::Byte() { return pos_ < size_ ? data_[pos_++] : 0; }

// Reads one byte, or two (low first) when the span exceeds 256, and folds the value into Lo..Hi by
// remainder: Range(0, 600) with 0x10, 0x03 reads 784 and returns 784 % 601 = 183. An empty or
// reversed range reads nothing.
int32_t TFuzzInput::Range(int32_t Lo, int32_t Hi) {
    if (Hi <= Lo) return Lo;
    const uint32_t span = static_cast<uint32_t>(Hi - Lo) + 1;
    uint32_t v = Byte();
    if (span > 256) v |= static_cast<uint32_t>(Byte()) << 8;
    return Lo + static_cast<int32_t>(v % span);
}

float TFuzzInput::Float() {
    uint8_t b[4] = {Byte(), Byte(), Byte(), Byte()};
    float x;
    std::memcpy(&x, b, 4);
    return x;
}

// The low two bits of the first byte choose the form, and every form consumes the rest of the
// input: 0 raw, 1 a 24-bit length filled by repeating the pattern, 2 a 16-bit line count, 3 a head
// count and then a line count.
std::string TFuzzInput::FileBytes(size_t MaxBytes, size_t MaxLines) {
    const uint8_t mode = Byte();
    if ((mode & 3) == 1) {
        size_t length = Byte();
        length |= static_cast<size_t>(Byte()) << 8;
        length |= static_cast<size_t>(Byte()) << 16;
        length = std::min(length, MaxBytes);
        const std::string pattern(reinterpret_cast<const char*>(data_ + pos_), size_ - pos_);
        pos_ = size_;
        std::string out;
        out.reserve(length);
        // An empty pattern gives length zero bytes; otherwise length 5 with pattern "ab" yields
        // "ababa".
        if (pattern.empty()) return std::string(length, '\0');
        while (out.size() < length) out.append(pattern, 0, std::min(pattern.size(), length - out.size()));
        return out;
    }
    if ((mode & 3) >= 2) {
        const size_t head = (mode & 3) == 3 ? Byte() : 0;
        size_t lines = Byte();
        lines |= static_cast<size_t>(Byte()) << 8;
        lines = std::min(lines, MaxLines);
        std::string pattern(reinterpret_cast<const char*>(data_ + pos_), size_ - pos_);
        pos_ = size_;
        // Ends the pattern with a newline so each find in the split below hits one and every part
        // keeps its line end; an empty pattern becomes a single "\r\n" line.
        if (pattern.empty() || pattern.back() != '\n') pattern += "\r\n";
        std::vector<std::string> parts;
        for (size_t s = 0; s < pattern.size();) {
            const size_t nl = pattern.find('\n', s);
            parts.push_back(pattern.substr(s, nl + 1 - s));
            s = nl + 1;
        }
        std::string out;
        // At least one part is left for the body; with "H\nA\nB\n", head 1 and 3 lines the result
        // is "H\nA\nB\nA\n".
        const size_t kept = std::min(head, parts.size() - 1);
        for (size_t i = 0; i < kept; ++i) out += parts[i];
        const size_t body = parts.size() - kept;
        // Stops adding lines once MaxBytes is reached; the last line is then cut back to exactly
        // MaxBytes.
        for (size_t i = 0; i < lines && out.size() < MaxBytes; ++i) out += parts[kept + i % body];
        if (out.size() > MaxBytes) out.resize(MaxBytes);
        return out;
    }
    const std::string rest(reinterpret_cast<const char*>(data_ + pos_), size_ - pos_);
    pos_ = size_;
    return rest;
}

// Records the name so CheckOutputs skips the file as an output and scans it for non-finite text.
void TFuzzInput::WriteInput(const std::string& name, const std::string& bytes) {
    std::ofstream f(File(name), std::ios::binary);
    f.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    f.close();
    if (!f) throw std::runtime_error("fuzz harness: can't write " + File(name));
    inputs_.push_back(name);
}

// Runs one engine call: a size-mismatch error becomes a logic_error, which RunFuzzInput reports as
// a failure, while an ordinary user error is absorbed as a valid outcome; other exceptions pass on
// unchanged.
void TFuzzInput::Step(const std::function<void()>& f) {
    try {
        f();
    } catch (const DimensionError& e) {
        // The programmer's text of a size mismatch must never reach a user.
        throw std::logic_error(std::string("DimensionError reached the user: ") + e.what());
    } catch (const StmxError& e) {
        // The user's message: a correct answer (shown on request, to see
        // how far an input gets).
        static const bool verbose = std::getenv("STOMIRA_FUZZ_VERBOSE") != nullptr;
        if (verbose) std::fprintf(stderr, "  message: %s\n", e.what());
    }
}

// ---------------------------------------------------------------------------
// Folders and the synthetic system data

namespace {

// Made once per process: a fresh directory under TMPDIR, or under /tmp when that is unset or
// empty, removed with its contents at exit.
std::string BaseFolder() {
    static const std::string base = [] {
        const char* tmp = std::getenv("TMPDIR");
        std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/stomira-fuzz-XXXXXX";
        std::vector<char> buf(pattern.begin(), pattern.end());
        buf.push_back('\0');
        if (!::mkdtemp(buf.data())) throw std::runtime_error("fuzz harness: mkdtemp failed");
        std::string folder = std::string(buf.data()) + "/";
        static const std::string removeAtExit = folder;
        std::atexit([] {
            std::error_code ec;
            fs::remove_all(removeAtExit, ec);
        });
        return folder;
    }();
    return base;
}

void WriteBytes(const std::string& name, const std::string& bytes) {
    std::ofstream f(name, std::ios::binary);
    f.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!f) throw std::runtime_error("fuzz harness: can't write " + name);
}

// The 6239 voxels on a 5 mm lattice (29 x 34 per layer), areas in blocks.
std::string SynthVoxelTable() {
    std::string text;
    for (int i = 0; i < VoxelCount; ++i) {
        // 29 columns and 34 rows make 986 voxels a layer: i = 0 lies at (-70, -100, -5) with area
        // 1 + (70 / 15) % 47 = 5.
        const int x = -70 + 5 * (i % 29), y = -100 + 5 * ((i / 29) % 34), z = -5 + 5 * (i / (29 * 34));
        const int area = 1 + ((x < 0 ? -x : x) / 15 + 3 * ((i / 29) % 34 / 3) + 7 * (i / (29 * 34))) % 47;
        text += std::to_string(x) + "," + std::to_string(y) + "," + std::to_string(z) +
                ",Frontal Lobe,Superior Frontal Gyrus,Brodmann area " + std::to_string(area) + "\r\n";
    }
    return text;
}

// Twelve electrodes at the vertices of an icosahedron around the head's
// centre (0, -20, 10), radius 90 mm.
std::vector<std::vector<double>> TemplatePositions() {
    // n is the length of each vertex such as (0, 1, g), so every position lies 90 mm from the
    // centre: (0, 1, g) gives about (0, 27.3, 86.6).
    const double g = (1 + std::sqrt(5.0)) / 2, n = std::sqrt(1 + g * g);
    const double v[12][3] = {{0, 1, g},  {0, -1, g},  {0, 1, -g},  {0, -1, -g}, {1, g, 0},  {-1, g, 0},
                             {1, -g, 0}, {-1, -g, 0}, {g, 0, 1},   {-g, 0, 1},  {g, 0, -1}, {-g, 0, -1}};
    std::vector<std::vector<double>> p;
    for (const auto& d : v) p.push_back({90 * d[0] / n, -20 + 90 * d[1] / n, 10 + 90 * d[2] / n});
    return p;
}

std::string ElectrodeText(const std::vector<std::vector<double>>& p, const char* prefix) {
    std::ostringstream s;
    s << p.size() << "\r\n";
    for (size_t i = 0; i < p.size(); ++i)
        s << p[i][0] << " " << p[i][1] << " " << p[i][2] << " " << prefix << i + 1 << "\r\n";
    return s.str();
}

void MakeSysFolder(const std::string& f) {
    fs::create_directories(f);
    WriteBytes(f + VoxelTableName, SynthVoxelTable());
    std::string list = "Brodmann areas of the synthetic table\r\n";
    for (int a = 1; a <= 47; ++a) list += std::to_string(a) + "\r\n";
    WriteBytes(f + BrodmannListName, list);
    const auto t = TemplatePositions();
    WriteBytes(f + LeadFieldElectrodesFile, ElectrodeText(t, "T"));
    WriteBytes(f + SysLandmarksFile,
               "5\r\n0 85 -30 NZ\r\n0 -115 -25 IZ\r\n80 -20 -45 RPA\r\n-80 -20 -45 LPA\r\n0 -15 100 CZ\r\n");
    // A smooth template lead field: 12 electrodes x 18717 values.
    std::vector<float> lf(static_cast<size_t>(t.size()) * LeadFieldColumns);
    for (size_t e = 0; e < t.size(); ++e)
        for (int c = 0; c < LeadFieldColumns; ++c)
            lf[e * LeadFieldColumns + static_cast<size_t>(c)] =
                static_cast<float>(std::sin(0.001 * c * (e + 1)) + 0.01 * t[e][c % 3]);
    WriteBytes(f + TemplateLeadFieldName, FloatBytes(lf));
}

bool HasNonFiniteText(const std::string& text) {
    return text.find("NAN") != std::string::npos || text.find("INF") != std::string::npos;
}

bool IsTextOutput(const std::string& name) {
    // Matches by suffix, so the whole extension must end the name.
    for (const char* ext : {".txt", ".sxyz", ".xyz", ".csv"})
        if (name.size() >= std::strlen(ext) && name.compare(name.size() - std::strlen(ext), std::string::npos, ext) == 0)
            return true;
    return false;
}

bool IsBinaryOutput(const std::string& name) {
    for (const char* ext : {".stmx", ".stmx3", ".crss", ".tvcrss", ".spinv", ".ROIspinv"})
        if (name.size() >= std::strlen(ext) && name.compare(name.size() - std::strlen(ext), std::string::npos, ext) == 0)
            return true;
    return false;
}

std::string ReadAll(const std::string& name) {
    std::ifstream f(name, std::ios::binary);
    std::ostringstream s;
    s << f.rdbuf();
    return s.str();
}

// What is wrong with the folder after a run: leftovers and bad outputs.
std::string CheckOutputs(const TFuzzInput& in) {
    // When an input already holds NAN or INF text, text outputs are not checked, since they may
    // repeat it.
    bool inputsHoldNonFinite = false;
    for (const std::string& name : in.Inputs())
        inputsHoldNonFinite = inputsHoldNonFinite || HasNonFiniteText(ReadAll(in.File(name)));
    std::error_code ec;
    for (const auto& e : fs::recursive_directory_iterator(in.Folder(), ec)) {
        if (!e.is_regular_file()) continue;
        const std::string name = fs::relative(e.path(), in.Folder()).string();
        // Any name holding one of these markers, inputs included, fails the run as a leftover.
        for (const char* kind : {".part-", ".earlier-", ".work-"})
            if (name.find(kind) != std::string::npos) return "temporary file left behind: " + name;
        bool isInput = false;
        for (const std::string& i : in.Inputs()) isInput = isInput || i == name;
        if (isInput) continue;
        if (IsTextOutput(name) && !inputsHoldNonFinite) {
            std::string text = ReadAll(e.path().string());
            // The folder's own name may hold any letters.
            for (size_t p; (p = text.find(in.Folder())) != std::string::npos;) text.erase(p, in.Folder().size());
            if (HasNonFiniteText(text)) return "NAN or INF written to the text output " + name;
        } else if (IsBinaryOutput(name)) {
            const std::string bytes = ReadAll(e.path().string());
            // Binary outputs must be whole float32 values, every one finite.
            if (bytes.size() % 4 != 0) return "binary output " + name + " is not whole float32 values";
            for (size_t i = 0; i < bytes.size(); i += 4) {
                float x;
                std::memcpy(&x, bytes.data() + i, 4);
                if (!std::isfinite(x)) return "a value that is not finite in the binary output " + name;
            }
        }
    }
    if (ec) return "can't list the work folder: " + ec.message();
    return std::string();
}

// SysDir and ExeDir point to the synthetic system folder during a run.
class TSysScope {
public:
    // Saves both globals and points them at the synthetic folder; the destructor restores them
    // when RunFuzzInput returns.
    TSysScope() : sys_(SysDir), exe_(ExeDir) { SysDir = ExeDir = FuzzSysFolder(); }
    ~TSysScope() {
        SysDir = sys_;
        ExeDir = exe_;
    }

private:
    std::string sys_, exe_;
};

}  // namespace

const std::string& FuzzSysFolder() {
    // Built on the first call and shared by every later run of the process.
    static const std::string folder = [] {
        const std::string f = BaseFolder() + "sys/";
        MakeSysFolder(f);
        return f;
    }();
    return folder;
}

// Creates the matrix once per voxel and electrode count: two header floats, then 3 × Voxels × NE
// values, so 6239 voxels and 4 electrodes give 74868 values.
std::string SysMatrixFile(int32_t Voxels, int32_t NE) {
    const std::string name = FuzzSysFolder() + "m-" + std::to_string(Voxels) + "-" + std::to_string(NE) + ".spinv";
    std::error_code ec;
    if (!fs::exists(name, ec)) {
        std::vector<float> v = {static_cast<float>(Voxels), static_cast<float>(NE)};
        const size_t n = 3 * static_cast<size_t>(Voxels) * static_cast<size_t>(NE);
        for (size_t i = 0; i < n; ++i) v.push_back(static_cast<float>(std::sin(0.37 * static_cast<double>(i)) * 0.25));
        WriteBytes(name, FloatBytes(v));
    }
    return name;
}

std::string RunFuzzInput(const TFuzzTarget& Target, const uint8_t* Data, size_t Size) {
    // Each input starts from an empty run folder, so outputs of earlier inputs are never checked
    // again.
    const std::string folder = BaseFolder() + "run/";
    std::error_code ec;
    fs::remove_all(folder, ec);
    fs::create_directories(folder);
    TSysScope sys;
    TFuzzInput in(Data, Size, folder);
    try {
        Target.Run(in);
    } catch (const std::exception& e) {
        return std::string("exception escaped: ") + e.what();
    } catch (...) {
        return "unknown exception escaped";
    }
    return CheckOutputs(in);
}

// ---------------------------------------------------------------------------
// Seed helpers

std::string FloatBytes(const std::vector<float>& values) {
    // Host-order bytes of each float; the guard keeps memcpy away from the data pointer of an
    // empty vector.
    std::string s(values.size() * 4, '\0');
    if (!values.empty()) std::memcpy(s.data(), values.data(), s.size());
    return s;
}

// Writes Value - Lo low byte first, with a high byte only for spans over 256, which
// TFuzzInput::Range reads back as Value when Lo < Hi and Value lies in Lo..Hi.
TSeedBytes& TSeedBytes::Range(int32_t Lo, int32_t Hi, int32_t Value) {
    const uint32_t v = static_cast<uint32_t>(Value - Lo);
    Byte(static_cast<uint8_t>(v & 0xFF));
    if (Hi > Lo && static_cast<uint32_t>(Hi - Lo) + 1 > 256) Byte(static_cast<uint8_t>(v >> 8));
    return *this;
}

// Mode byte 0, so the bytes become the file unchanged; the helpers below prefix modes 1, 2 and 3
// with their little-endian counts.
std::string RawFile(const std::string& bytes) { return std::string(1, '\0') + bytes; }

std::string StretchedBytes(uint32_t length, const std::string& pattern) {
    std::string s(1, '\x01');
    s += static_cast<char>(length & 0xFF);
    s += static_cast<char>((length >> 8) & 0xFF);
    s += static_cast<char>((length >> 16) & 0xFF);
    return s + pattern;
}

std::string StretchedLines(uint16_t lines, const std::string& pattern) {
    std::string s(1, '\x02');
    s += static_cast<char>(lines & 0xFF);
    s += static_cast<char>(lines >> 8);
    return s + pattern;
}

std::string HeadAndStretchedLines(uint8_t head, uint16_t lines, const std::string& pattern) {
    std::string s(1, '\x03');
    s += static_cast<char>(head);
    s += static_cast<char>(lines & 0xFF);
    s += static_cast<char>(lines >> 8);
    return s + pattern;
}

// Up to lines lines of the file, each ended by "\n"; getline drops only the "\n", so a "\r" stays.
std::string FileHead(const std::string& fileName, int lines) {
    std::ifstream f(fileName, std::ios::binary);
    std::string out, line;
    for (int i = 0; i < lines && std::getline(f, line); ++i) out += line + "\n";
    return out;
}

// One progress object shared by every engine call of the process.
THeadlessProgress& FuzzProgress() {
    static THeadlessProgress p;
    return p;
}

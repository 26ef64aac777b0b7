/*
 * Writes the small data files the explorer tests open and runs the fixture's life: SetUp installs
 * the synthetic system folder and loads the atlas table, Start creates the windows, and TearDown
 * deletes them and resets the shared scalp state.
 */
#include "ExplorerFixture.h"

#include <filesystem>

#include "SafeOutput.h"
#include "ScalpShared.h"
#include "TextNum.h"
#include "uScalpStuff.h"
#include "uStructPM06.h"

void WriteEegValues(const std::string& file, const std::vector<std::vector<float>>& frames) {
    TTextWriter t(file);
    for (const auto& frame : frames) {
        for (float v : frame) t.PutSci(v);
        t.EndLine();
    }
    t.Commit();
}

void WriteEegText(const std::string& file, int frames, int ne) {
    std::vector<std::vector<float>> values(static_cast<size_t>(frames), std::vector<float>(static_cast<size_t>(ne)));
    for (int f = 0; f < frames; ++f)
        for (int e = 0; e < ne; ++e) values[static_cast<size_t>(f)][static_cast<size_t>(e)] = (f + 1) + (e + 1) / 100.0f;
    WriteEegValues(file, values);
}

void WriteStmx(const std::string& file, int frames) {
    std::vector<float> v(static_cast<size_t>(frames) * 6239);
    for (int f = 0; f < frames; ++f)
        for (int i = 0; i < 6239; ++i) v[static_cast<size_t>(f) * 6239 + static_cast<size_t>(i)] = (f + 1) * 1000.0f + (i + 1);
    WriteFloatFile(file, v);
}

void WriteCrss(const std::string& file, int ne, int m, int bandType, float freq1, float freqRes) {
    std::vector<float> v = {1, float(ne), 256, 256, float(m), float(bandType), 128, freq1, freq1 + m, freqRes};
    for (int i = 1; i <= m; ++i)
        for (int j = 1; j <= ne; ++j)
            for (int k = 1; k <= ne; ++k) v.push_back(i * 100.0f + j * 10.0f + k);
    WriteFloatFile(file, v);
}

void WriteSxyz(const std::string& file, int n) {
    std::string text = std::to_string(n) + "\r\n";
    for (int i = 1; i <= n; ++i)
        text += std::to_string(i) + ".5 " + std::to_string(-i) + " 40 E" + std::to_string(i) + "\r\n";
    WriteTextFile(file, text);
}

void WriteSpinv(const std::string& file, float nv, float ne) {
    // Two header floats come first, then 3 * nv * ne values; nv 6239 and ne 32 give 598944 values.
    const size_t n = static_cast<size_t>(3 * std::lround(nv) * std::lround(ne));
    std::vector<float> v(n + 2, 0.001f);
    v[0] = nv;
    v[1] = ne;
    WriteFloatFile(file, v);
}

void ExplorerFixture::SetUp() {
    sys.Install();
    LoadAtlasTable();
}

void ExplorerFixture::Start(bool activate) {
    w = CreateExplorerWindows(views);
    if (activate) w->FormActivate();
}

void ExplorerFixture::TearDown() {
    delete w;
    w = nullptr;
    ResetScalpShared();
}

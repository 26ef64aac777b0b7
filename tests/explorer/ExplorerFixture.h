#pragma once
// The explorer on the synthetic system folder, with the recording stand-ins
// for the image views and the scripted user; plus writers of small data
// files.
#include <QApplication>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "RecordingViews.h"
#include "ScriptedUI.h"
#include "Screenshots.h"
#include "SynthSysDir.h"
#include "TestFiles.h"
#include "uEEGsignals.h"
#include "uTOMIRAexplorer.h"

// Data files. EEG text: frames lines of ne numbers, value(f, e) = f + e / 100
// unless given. Source images: frames of 6239 values, value(f, v) = f * 1000
// + v. Cross-spectra: a header and m matrices of ne x ne, element (j, k) of
// matrix i = i * 100 + j * 10 + k. Electrodes: n lines "x y z E<i>". Matrix:
// nv voxels x ne electrodes, all values 0.001.
void WriteEegText(const std::string& file, int frames, int ne);
void WriteEegValues(const std::string& file, const std::vector<std::vector<float>>& frames);
void WriteStmx(const std::string& file, int frames);
void WriteCrss(const std::string& file, int ne, int m, int bandType = 3, float freq1 = 2, float freqRes = 0.5f);
void WriteSxyz(const std::string& file, int n);
void WriteSpinv(const std::string& file, float nv, float ne);

struct ExplorerFixture : ::testing::Test {
    TScriptedUI ui;
    TSynthSysDir sys;
    TRecordingViewFactory views;
    TMainTOMIRAForm* w = nullptr;

    // Creates the windows and activates the main window (which creates the
    // views) unless told not to.
    void SetUp() override;
    void TearDown() override;
    void Start(bool activate = true);
    TEEGsignals& Signals() { return *w->EEGsignals; }
    TSession& S() { return w->Session; }
    std::string File(const std::string& name) const { return sys.File(name); }
    // Answers the next prompts with these texts (confirmed).
    void Type(std::initializer_list<const char*> texts) {
        for (const char* t : texts) ui.promptAnswers.push_back({true, t});
    }
    void Answer(std::initializer_list<bool> yesNo) {
        for (bool a : yesNo) ui.answers.push_back(a);
    }
};

/*
 * Turns a list file of electrode names into an ".sxyz" file by looking the names up in a template
 * pair. The constructor and ElectrodeListToCoordinates set both template paths from SysDir and
 * call LoadTemplatePair, which fills MniLines, TemplateNames and ListBox1. LoadElectrodeList
 * normalises each name with MakerName and MakerAlias and moves every match from ListBox1 to
 * ListBox2 through AddButtClick. SaveChosenElectrodes then writes ChosenCount and each chosen
 * name's MNI lines. LoadTemplatePair must run before LoadElectrodeList, because it resets both
 * lists and ChosenCount.
 */
#include "uElectrMaker1.h"

#include <algorithm>

#include "FileNames.h"
#include "SafeOutput.h"
#include "StmxErrors.h"
#include "TextInput.h"
#include "UserInterface.h"
#include "uElectrodeFiles.h"
#include "uInitDir01.h"

namespace {
// Every byte up to the space (NUL, tab, CR, LF) counts as a blank, and so does DEL; the unsigned
// cast keeps bytes above 127 from reading as negative and being trimmed.
bool IsBlankOrControl(char c) { return static_cast<unsigned char>(c) <= ' ' || c == '\x7f'; }

// The old and the new name of an electrode map to the same combined name, so a list using either
// one matches a template entry spelled in the combined form.
const std::pair<const char*, const char*> Aliases[] = {
    {"T3", "T7/T3"}, {"T7", "T7/T3"}, {"T4", "T8/T4"}, {"T8", "T8/T4"},
    {"P7", "P7/T5"}, {"T5", "P7/T5"}, {"P8", "P8/T6"}, {"T6", "P8/T6"},
};
}  // namespace

std::string MakerName(const std::string& Text) {
    // Trims from both ends, so " t3\r" becomes "T3"; only ASCII a to z change case, other bytes
    // pass through.
    size_t first = 0, last = Text.size();
    while (first < last && IsBlankOrControl(Text[first])) ++first;
    while (last > first && IsBlankOrControl(Text[last - 1])) --last;
    std::string name = Text.substr(first, last - first);
    for (char& c : name)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return name;
}

std::string MakerAlias(const std::string& Name) {
    for (const auto& [name, alias] : Aliases)
        if (Name == name) return alias;
    return Name;
}

TElectrMaker1::TElectrMaker1() {
    MniTemplateFile = SysDir + LeadFieldElectrodesFile;
    SphereTemplateFile = SysDir + ElectrodeTemplates[2].SphereFile;
    LoadTemplatePair();
}

bool TElectrMaker1::ElectrodeListToCoordinates(const std::string& ListFile, const std::string& OutFile) {
    MniTemplateFile = SysDir + LeadFieldElectrodesFile;
    SphereTemplateFile = SysDir + ElectrodeTemplates[2].SphereFile;
    // The output is checked against all three inputs before anything is read, so a clash throws
    // with no file touched.
    RefuseOutputOverInputs(OutFile, {ListFile, MniTemplateFile, SphereTemplateFile});
    LoadTemplatePair();
    if (!LoadElectrodeList(ListFile)) return false;
    SaveChosenElectrodes(OutFile);
    return true;
}

void TElectrMaker1::LoadTemplatePair() {
    // Both templates are read and checked before any member is cleared, so a refusal leaves the
    // previous pair in place; MinCount 0 lets an empty template through.
    const std::vector<TElectrodeLine> mni = ReadElectrodeLines(MniTemplateFile, 0, INT32_MAX);
    const std::vector<TElectrodeLine> sphere = ReadElectrodeLines(SphereTemplateFile, 0, INT32_MAX);
    // Loops over the names only to report the oversized file; n follows from which name the
    // pointer addresses.
    for (const auto* t : {&MniTemplateFile, &SphereTemplateFile}) {
        const size_t n = t == &MniTemplateFile ? mni.size() : sphere.size();
        if (n > static_cast<size_t>(MaxMakerElectrodes))
            throw StmxError("The electrode template " + *t + " holds " + std::to_string(n) +
                            " electrodes (at most 500 can be used)");
    }
    if (mni.size() != sphere.size())
        throw StmxError("The electrode templates " + MniTemplateFile + " and " + SphereTemplateFile +
                        " hold different numbers of electrodes (" + std::to_string(mni.size()) + " and " +
                        std::to_string(sphere.size()) + ")");
    MniLines.clear();
    TemplateNames.clear();
    ListBox1 = {};
    ListBox2 = {};
    for (const auto& line : mni) MniLines.push_back(line.Line);
    for (const auto& line : sphere) {
        TemplateNames.push_back(ElectrodeName(line));
        ListBox1.Items.push_back(TemplateNames.back());
    }
    // After the equal-count check, index j names the same electrode in MniLines and TemplateNames.
    TemplateCount = static_cast<int32_t>(sphere.size());
    ChosenCount = 0;
}

bool TElectrMaker1::LoadElectrodeList(const std::string& ListFile) {
    const std::vector<std::string> lines = ReadTextLines(ListFile);
    ListNames.clear();
    for (const std::string& line : lines) {
        // The size test comes before the push, so 500 names pass and a 501st clears the list and
        // returns false.
        if (line.empty()) break;
        if (static_cast<int32_t>(ListNames.size()) == MaxMakerElectrodes) {
            ListNames.clear();
            ShowJobEndMessage("Aborting! Too many electrodes in the list file.", TMessageKind::Warning);
            return false;
        }
        ListNames.push_back(MakerName(line));
    }
    if (ListNames.empty()) {
        ShowJobEndMessage("No electrodes found in the list file.", TMessageKind::Warning);
        return false;
    }
    for (std::string& name : ListNames) name = MakerAlias(name);
    for (const std::string& name : ListNames) {
        // ListBox1 shrinks as names are chosen, so a name listed twice is not found the second
        // time unless the template holds it twice.
        auto found = std::find_if(ListBox1.Items.begin(), ListBox1.Items.end(),
                                  // template names are trimmed already: only upper-cased here
                                  [&](const std::string& item) { return MakerName(item) == name; });
        if (found == ListBox1.Items.end()) {
            ShowWarning("Electrode " + name + " not found.");
            continue;
        }
        ListBox1.ItemIndex = static_cast<int>(found - ListBox1.Items.begin());
        AddButtClick();
    }
    return true;
}

void TElectrMaker1::AddButtClick() {
    const int i = ListBox1.ItemIndex;
    // An out-of-range selection does nothing, and ChosenCount stays unchanged.
    if (i < 0 || i >= static_cast<int>(ListBox1.Items.size())) return;
    ListBox2.Items.push_back(ListBox1.Items[static_cast<size_t>(i)]);
    ListBox1.Items.erase(ListBox1.Items.begin() + i);
    ++ChosenCount;
    const int last = static_cast<int>(ListBox1.Items.size()) - 1;
    // With 5 items, choosing index 4 leaves 4 items and the selection becomes min(4, 3) = 3; an
    // emptied list gives -1.
    ListBox1.ItemIndex = std::min(i, last);
}

void TElectrMaker1::SaveChosenElectrodes(const std::string& FileName) {
    TTextWriter out(FileName);
    // Only AddButtClick raises ChosenCount, one per entry it appends to ListBox2.
    out.PutInt(ChosenCount).EndLine();
    for (const std::string& chosen : ListBox2.Items)
        for (int32_t j = 0; j < TemplateCount; ++j)
            if (TemplateNames[static_cast<size_t>(j)] == chosen) out.Line(MniLines[static_cast<size_t>(j)]);
    out.Commit();
}

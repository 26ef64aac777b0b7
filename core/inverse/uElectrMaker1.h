#pragma once
// The electrode coordinates maker: turns a text list of electrode names into
// an ".sxyz" file by looking the names up in a template pair, an MNI template
// and its unit-sphere twin that lists the same electrodes in the same order
// (the names come from the sphere template, the coordinate lines from the
// MNI one). Only the batch use is built; the maker's two list boxes are
// string lists with a selected entry.
//
// List file: one electrode name per line; reading stops at the end of the
// file or at the first empty line (a line of blanks is a name, the empty
// one); at most 500 names.
#include <cstdint>
#include <string>
#include <vector>

inline constexpr int32_t MaxMakerElectrodes = 500;

// A list of strings with its selected entry (-1: none).
struct TMakerList {
    std::vector<std::string> Items;
    int ItemIndex = -1;
};

// A name as the maker compares it: blanks and control characters removed
// from both ends, letters a to z upper-cased.
std::string MakerName(const std::string& Text);
// The alias of a list name ("T3" and "T7" become "T7/T3", and so on), or the
// name itself.
std::string MakerAlias(const std::string& Name);

class TElectrMaker1 {
public:
    // Sets the 316-electrode pair of the system folder and loads it.
    TElectrMaker1();

    std::string MniTemplateFile;
    std::string SphereTemplateFile;
    int32_t TemplateCount = 0;
    int32_t ChosenCount = 0;
    std::vector<std::string> MniLines;       // the MNI template's electrode lines, verbatim
    std::vector<std::string> TemplateNames;  // the sphere template's names, trimmed
    std::vector<std::string> ListNames;      // the list file's names (MakerName, aliases applied)
    TMakerList ListBox1;  // available electrodes, in template order
    TMakerList ListBox2;  // chosen electrodes, in the order chosen

    // The batch entry: loads the 316 pair, reads ListFile and, when the list
    // was taken, writes the chosen electrodes to OutFile. True when OutFile
    // was written. An output naming one of the inputs, a template or list
    // that cannot be read, or an unusable pair throws StmxError.
    bool ElectrodeListToCoordinates(const std::string& ListFile, const std::string& OutFile);
    // Loads the current pair; every electrode becomes available again. A pair
    // whose counts differ, or a template of more than 500 electrodes, is
    // refused with StmxError naming the files (the state stays as it was).
    void LoadTemplatePair();
    // Reads a list file and chooses, in the list's order, every available
    // electrode it names ("Electrode <name> not found." for the others).
    // False, after its message, when the list holds more than 500 names or
    // none.
    bool LoadElectrodeList(const std::string& ListFile);
    // Moves the selected available electrode to the end of the chosen ones;
    // the selection stays at its index, clamped to the last entry.
    void AddButtClick();
    // The chosen electrodes as an ".sxyz" file: their count, then per chosen
    // name the MNI template's line of every template electrode of that name.
    void SaveChosenElectrodes(const std::string& FileName);
};

/*
 * Tests the kit's file helpers against real files in temporary folders. It covers editing names
 * and extensions, deciding when two spellings name one file, and probing whether a file may be
 * created. It also covers install folders derived from the program path, starting programs, mask
 * searches and outputs that replace their target only on commit. The last tests cover the binary
 * and number-text readers and their error messages. Tests that call SetInstallDirsFrom change the
 * working folder, so they save it and restore it themselves.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>

#include "BinaryInput.h"
#include "FileNames.h"
#include "SafeOutput.h"
#include "StmxErrors.h"
#include "TestFiles.h"
#include "TextInput.h"
#include "WaitFor.h"
#include "uFileSearch1.h"
#include "uInitDir01.h"
#include "uMatToolsDynSingle33Stats.h"

namespace {

// A dot inside a folder name ("v1.2") is no extension, and only the last dot of the name part
// counts: "a.b.c.txt" loses ".txt" alone. A name that starts with a dot, ".hidden", is taken as
// all extension and replaced whole.
TEST(FileNames, ChangeFileExtTouchesOnlyTheNamePart) {
    const struct {
        const char *name, *ext, *result;
    } cases[] = {
        {"/d/v1.2/subject", ".stmx", "/d/v1.2/subject.stmx"},
        {"/d/v1.2/subject.txt", ".stmx", "/d/v1.2/subject.stmx"},
        {"/d/a.b.c.txt", "-flt.txt", "/d/a.b.c-flt.txt"},
        {"plain", ".crss", "plain.crss"},
        {"/d/.hidden", ".x", "/d/.x"},
    };
    for (const auto& c : cases) EXPECT_EQ(ChangeFileExt(c.name, c.ext), c.result) << c.name;
    EXPECT_EQ(ExtractFileExt("/d/v1.2/subject"), "");
    // HasExt ignores case but needs the whole extension: ".spinv2" is not ".spinv".
    EXPECT_TRUE(HasExt("/d/X.SPINV", ".spinv"));
    EXPECT_FALSE(HasExt("/d/x.spinv2", ".spinv"));
    EXPECT_EQ(ExtractFileName("/d/e/f.txt"), "f.txt");
    // The path keeps its trailing slash, so path plus name gives the full name back.
    EXPECT_EQ(ExtractFilePath("/d/e/f.txt"), "/d/e/");
}

// A folder with the spellings that make names equal or not: a file, its hard
// link and a symbolic link to it, a linked folder, a dangling link, a link
// to itself (no canonical path: compared as written).
struct TNameZoo {
    TTempDir dir;
    // d can be built from dir because dir is declared first and members are initialized in
    // declaration order. Path ends with a slash, so names are made by plain concatenation.
    std::string d = dir.Path();
    TNameZoo() {
        std::filesystem::create_directories(d + "sub");
        WriteTextFile(d + "x.txt", "x");
        WriteTextFile(d + "y.txt", "y");
        std::filesystem::create_hard_link(d + "x.txt", d + "hard.txt");
        std::filesystem::create_symlink(d + "x.txt", d + "soft.txt");
        std::filesystem::create_directory_symlink(d + "sub", d + "linked");
        // "nowhere" is never created, so this link dangles.
        std::filesystem::create_symlink(d + "nowhere", d + "dangling");
        std::filesystem::create_symlink(d + "loop", d + "loop");
    }
};

TEST(FileNames, SameFilePathFollowsLinksAndSpellings) {
    TNameZoo z;
    const std::string& d = z.d;
    const struct {
        std::string a, b;
        bool same;
    } cases[] = {
        {d + "x.txt", d + "sub/../x.txt", true},       // one existing file, two spellings
        {d + "x.txt", d + "soft.txt", true},           // a symbolic link
        {d + "x.txt", d + "hard.txt", true},           // a hard link
        {d + "x.txt", d + "y.txt", false},
        {d + "x.txt", d + "missing/../x.txt", true},   // not found as written, the same path made canonical
        {d + "sub/new.crss", d + "linked/new.crss", true},  // not there yet, through a linked folder
        {d + "sub/new.crss", d + "./sub//new.crss", true},
        {d + "sub/new.crss", d + "sub/new.crs", false},
        {d + "dangling", d + "nowhere", false},        // a link is not where it points when that is missing
        {d + "x.txt/a", d + "x.txt/a", true},          // below a file: never there, equal by path
        {d + "x.txt/a", d + "hard.txt/a", false},
        {d + "loop/f", d + "loop/f", true},
        {d + "loop/f", d + "./loop/f", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(SameFilePath(c.a, c.b), c.same) << c.a << " | " << c.b;
        // Each pair is checked in both orders, so the answer must not depend on which name comes
        // first.
        EXPECT_EQ(SameFilePath(c.b, c.a), c.same) << c.b << " | " << c.a;
    }
}

TEST(FileNames, ResolverAndIndexAnswerAsThePairwiseComparison) {
    TNameZoo z;
    const std::string& d = z.d;
    // The list holds duplicates (y.txt and loop/f twice), the root, an empty name and a relative
    // name that is not there.
    const std::vector<std::string> names = {
        d + "x.txt",       d + "sub/../x.txt",   d + "soft.txt",       d + "hard.txt",      d + "y.txt",
        d + "missing/../x.txt", d + "sub/new.crss", d + "linked/new.crss", d + "./sub//new.crss", d + "sub/.",
        d + "sub/..",      d + "sub/",           d + "sub",            d + "linked",        d + "dangling",
        d + "nowhere",     d + "x.txt/a",        d + "hard.txt/a",     d + "missing/deeper/f", d + "y.txt",
        d + "loop",        d + "loop/f",         d + "./loop/f",       d + "loop/f",
        "/",               "relative-name-that-is-not-there", "",
    };
    // The resolver's short way for names that are not there gives what
    // weakly_canonical gives.
    TNameResolver resolver;
    for (const auto& n : names) {
        const TResolvedName slow = ResolveName(n);
        const TResolvedName& fast = resolver.Resolve(n);
        EXPECT_EQ(fast.Exists, slow.Exists) << n;
        EXPECT_EQ(fast.Canonical, slow.Canonical) << n;
        EXPECT_EQ(fast.Path, slow.Path) << n;
        EXPECT_EQ(fast.Inode, slow.Inode) << n;
    }
    // The index finds the first name that SameFilePath calls the same, with
    // and without a choice among them.
    TSameFileIndex index;
    // Entries are numbered in the order added, which is the order of names, so an entry number is
    // an index into names.
    for (const auto& n : names) index.Add(resolver.Resolve(n));
    auto odd = [](size_t e) { return e % 2 == 1; };
    for (const auto& q : names) {
        size_t first = TSameFileIndex::NoEntry, firstOdd = TSameFileIndex::NoEntry;
        // Walking from the last name down leaves the smallest matching index in first and the
        // smallest odd one in firstOdd. Both stay NoEntry when nothing matches.
        for (size_t e = names.size(); e-- > 0;)
            if (SameFilePath(q, names[e])) {
                first = e;
                if (odd(e)) firstOdd = e;
            }
        EXPECT_EQ(index.FindFirst(resolver.Resolve(q)), first) << q;
        // With odd as a filter, only odd-numbered entries may be the answer: y.txt sits at 4 and
        // 19, so first is 4 but firstOdd is 19.
        EXPECT_EQ(index.FindFirst(resolver.Resolve(q), odd), firstOdd) << q;
    }
    // The inputs of a job resolved once refuse an output as the pairwise
    // check does, naming the first input it would replace.
    TInputFiles inputs(names);
    for (const auto& q : names) {
        // A name that is not refused leaves its message empty, so two empty strings also count as
        // agreement.
        std::string once, pairwise;
        try {
            inputs.RefuseOutputOver(q);
        } catch (const StmxRefusal& e) {
            once = e.what();
        }
        try {
            RefuseOutputOverInputs(q, names);
        } catch (const StmxRefusal& e) {
            pairwise = e.what();
        }
        EXPECT_EQ(once, pairwise) << q;
    }
}

TEST(FileChecks, NeverDestroyAnExistingFile) {
    TTempDir dir;
    std::string existing = dir.File("keep.txt");
    WriteTextFile(existing, "precious");
    // CanCreateFile answers yes for an existing file and must leave its contents as they were.
    EXPECT_TRUE(CanCreateFile(existing));
    EXPECT_EQ(ReadWholeFile(existing), "precious");
    EXPECT_FALSE(CanCreateNewFile(existing));
    EXPECT_EQ(ReadWholeFile(existing), "precious");

    std::string fresh = dir.File("new.txt");
    EXPECT_TRUE(CanCreateNewFile(fresh));
    EXPECT_FALSE(FileExists(fresh)) << "the probe file must be removed again";
    // A missing folder, an empty name and a folder name all give false.
    EXPECT_FALSE(CanCreateFile(dir.File("no/such/folder/x.txt")));
    EXPECT_FALSE(CanCreateFile(""));
    EXPECT_FALSE(CanCreateFile(dir.Path()));  // a folder is no file

    EXPECT_TRUE(FileExistsNonEmpty(existing));
    EXPECT_FALSE(FileExistsNonEmpty(""));
    EXPECT_FALSE(FileExistsNonEmpty(dir.Path()));
    // fresh was only probed and then removed, so it does not exist.
    EXPECT_FALSE(FileExistsNonEmpty(fresh));
}

TEST(InstallDirs, FoldersFollowTheProgramPath) {
    TTempDir dir;
    std::filesystem::create_directories(dir.File("A/B/Prog"));
    std::string saved = std::filesystem::current_path().string();
    SetInstallDirsFrom(dir.File("A/B/Prog/prog"));
    // ParentDir and SysDir are compared with the canonical root, while ExeDir keeps the spelling
    // that was passed in.
    std::string root = std::filesystem::canonical(dir.Path()).string() + "/";
    EXPECT_EQ(ExeDir, dir.File("A/B/Prog/"));
    EXPECT_EQ(ParentDir, root + "A/B/");
    // SysDir sits beside ParentDir: from A/B/Prog/prog, going up past Prog and B gives A/, then
    // 131-SysFiles/.
    EXPECT_EQ(SysDir, root + "A/131-SysFiles/");
    // Setting the install folders also makes the program folder the working folder.
    EXPECT_EQ(std::filesystem::current_path().string() + "/",
              std::filesystem::canonical(dir.File("A/B/Prog")).string() + "/");
    // The checks are EXPECTs, not ASSERTs, so this restore still runs when one fails and later
    // tests keep their working folder.
    std::filesystem::current_path(saved);
}

TEST(InstallDirs, ProgramAtTheRootKeepsTheRoot) {
    std::string saved = std::filesystem::current_path().string();
    // No folder lies above "/", so ParentDir stays "/" and SysDir is made directly under it.
    SetInstallDirsFrom("/prog");
    EXPECT_EQ(ExeDir, "/");
    EXPECT_EQ(ParentDir, "/");
    EXPECT_EQ(SysDir, "/131-SysFiles/");
    std::filesystem::current_path(saved);
}

TEST(Launch, RunShellStartsAProgramWithOneArgumentAndNoShell) {
    TTempDir dir;
    std::string script = dir.File("tool");
    // The argument contains shell metacharacters: they must arrive unchanged.
    WriteTextFile(script, "#!/bin/sh\nprintf '%s' \"$1\" > \"$(pwd)/arg.txt\"\n");
    ::chmod(script.c_str(), 0755);
    const std::string arg = "0011/0011.htm; rm -rf x $(id)";
    ASSERT_TRUE(RunShell("tool", arg, dir.Path()));
    std::string out = dir.File("arg.txt");
    // The program runs on its own: its output is waited for.
    EXPECT_TRUE(WaitUntil([&] { return ReadWholeFile(out).size() >= arg.size(); }));
    EXPECT_EQ(ReadWholeFile(out), arg);
    // A program that cannot be started gives false.
    EXPECT_FALSE(RunShell("missing-tool", "", dir.Path()));
}

TEST(Launch, HelpWithoutTheViewerFails) {
    TTempDir dir;
    std::string saved = std::filesystem::current_path().string();
    std::filesystem::create_directories(dir.File("P/Prog"));
    // ParentDir becomes P/, the folder that will hold 333-sTmxHelpProg below.
    SetInstallDirsFrom(dir.File("P/Prog/prog"));
    EXPECT_FALSE(ShowHelpTopic("0011/0011.htm"));
    std::filesystem::create_directories(dir.File("P/333-sTmxHelpProg"));
    std::string viewer = dir.File("P/333-sTmxHelpProg/StmxHelp1");
    // A viewer that exits at once with 0 is enough for ShowHelpTopic to report success.
    WriteTextFile(viewer, "#!/bin/sh\nexit 0\n");
    ::chmod(viewer.c_str(), 0755);
    EXPECT_TRUE(ShowHelpTopic("0011/0011.htm"));
    std::filesystem::current_path(saved);
}

TEST(FileSearch, OwnFilesSortedThenSubfoldersDepthFirst) {
    TTempDir dir;
    std::filesystem::create_directories(dir.File("b/deep"));
    std::filesystem::create_directories(dir.File("a"));
    for (const char* f : {"z.txt", "A.TXT", "m.txt", "skip.dat", "a/1.txt", "b/2.txt", "b/deep/3.Txt"})
        WriteTextFile(dir.File(f), "x");
    // The link points back to the root, so following it would list the tree again and again.
    std::filesystem::create_directory_symlink(dir.Path(), dir.File("b/loop"));  // must not be followed

    std::vector<std::string> flat;
    // Without recursion only the root's own files are listed. The mask ignores case, so A.TXT is
    // found, while skip.dat is left out.
    FindFilesByMask(dir.Path(), "*.txt", false, flat);
    EXPECT_EQ(flat, (std::vector<std::string>{dir.File("A.TXT"), dir.File("m.txt"), dir.File("z.txt")}));

    std::vector<std::string> deep{"kept"};
    // The folder is given without its trailing slash and must yield the same names. Results are
    // appended, so "kept" stays first.
    FindFilesByMask(dir.Path().substr(0, dir.Path().size() - 1), "*.txt", true, deep);
    // Each folder's own files come before its subfolders: a before b, and b/2.txt before
    // b/deep/3.Txt.
    EXPECT_EQ(deep, (std::vector<std::string>{"kept", dir.File("A.TXT"), dir.File("m.txt"), dir.File("z.txt"),
                                               dir.File("a/1.txt"), dir.File("b/2.txt"), dir.File("b/deep/3.Txt")}));

    std::vector<std::string> none;
    // A missing folder adds nothing and raises nothing.
    FindFilesByMask(dir.File("missing"), "*.*", true, none);
    EXPECT_TRUE(none.empty());
    // "*.*" also matches a name with no dot, and "?" stands for exactly one character.
    EXPECT_TRUE(MatchesMask("noext", "*.*"));
    EXPECT_TRUE(MatchesMask("a1.erp", "a?.ERP"));
    EXPECT_FALSE(MatchesMask("a12.erp", "a?.erp"));
}

TEST(SafeOutput, NothingPartialIsLeftAndTargetsStayIntactUntilCommit) {
    TTempDir dir;
    std::string target = dir.File("out.txt");
    WriteTextFile(target, "old");
    {
        TTextWriter w(target);
        w.PutSci(12.5).PutFixed(1).EndLine().Line("x");
        // Until Commit the writer writes elsewhere, so the target still reads "old".
        EXPECT_EQ(ReadWholeFile(target), "old");
        // dropped without Commit: as after a Stop or an error
    }
    EXPECT_EQ(ReadWholeFile(target), "old");
    // Dropping the writer leaves no other file behind, so the folder still holds only out.txt.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.Path()), {}), 1);

    TTextWriter w(target);
    w.PutSci(12.5).PutFixed(1).EndLine().PutInt(-7).EndLine();
    w.Commit();
    // PutSci and PutFixed each give a 16-character right-aligned field, EndLine writes CR LF, and
    // PutInt adds no padding ("-7").
    EXPECT_EQ(ReadWholeFile(target), "  1.250000E+0001        1.000000\r\n-7\r\n");
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.Path()), {}), 1);

    // A writer whose folder is missing fails as it is made, not at Commit.
    EXPECT_THROW(TBinaryWriter(dir.File("no/such/x.stmx")), StmxError);
}

TEST(BinaryFiles, FloatsRoundTripWithSizeChecks) {
    TTempDir dir;
    std::string name = dir.File("v.stmx");
    TBinaryWriter w(name);
    const float values[] = {1.5f, -2.0f, 3.25e-20f};
    w.WriteFloats(values, 3);
    w.Commit();
    // Three floats take 12 bytes, so the file holds the values alone, with no header.
    EXPECT_EQ(FileSizeOf(name), 12);
    TBinaryInput in(name);
    float back[3];
    in.ReadFloats(back, 3);
    EXPECT_EQ(back[2], values[2]);
    EXPECT_THROW(in.ReadFloat(), StmxError);
    // Seek takes a byte offset: 4 skips the first float, so the next read gives -2.0.
    in.Seek(4);
    EXPECT_EQ(in.ReadFloat(), -2.0f);
    EXPECT_THROW(TBinaryInput(dir.File("none")), StmxError);
    EXPECT_EQ(FileSizeOf(dir.Path()), -1);
}

TEST(TextInput, NumbersAcrossBlocksAndLineEnds) {
    TTempDir dir;
    std::string name = dir.File("eeg.txt");
    // Long enough to cross the reader's block boundary inside a token.
    std::string text;
    // Each number has a space before it. Multiples of 7 are followed by CR LF and the others by a
    // tab, so 0 ends with CR LF and 1 with a tab.
    for (int i = 0; i < 150000; ++i) text += " " + std::to_string(i) + (i % 7 == 0 ? "\r\n" : "\t");
    WriteTextFile(name, text);
    TNumberTextReader r(name);
    double x;
    int64_t expected = 0;
    // Next returns false at the end, and the numbers must come back in order 0, 1, 2 and so on.
    while (r.Next(x)) {
        ASSERT_EQ(x, expected) << "token " << expected;
        ++expected;
    }
    EXPECT_EQ(expected, 150000);
    EXPECT_EQ(CountNumbersInFile(name), 150000);

    WriteTextFile(name, "1 2\r\n3 x4 5\n");
    TNumberTextReader bad(name);
    EXPECT_TRUE(bad.Next(x));
    EXPECT_TRUE(bad.Next(x));
    EXPECT_TRUE(bad.Next(x));
    try {
        bad.Next(x);
        FAIL();
    } catch (const StmxError& e) {
        // 1, 2 and 3 read fine. The fourth token "x4" is not a number, and the message names both
        // the file and the token.
        EXPECT_EQ(std::string(e.what()), "Not a number in " + name + ": x4");
    }
    WriteTextFile(name, "1");
    TNumberTextReader shortFile(name);
    shortFile.NextRequired();
    // NextRequired throws where Next would return false, here after the single number.
    EXPECT_THROW(shortFile.NextRequired(), StmxError);

    WriteTextFile(name, "a b\r\n\r\nc\nd");
    // CR LF and LF both end a line, an empty line is kept, and a last line without an ending is
    // still returned.
    EXPECT_EQ(ReadTextLines(name), (std::vector<std::string>{"a b", "", "c", "d"}));
}

// A read that fails says why: the system's reason for an I/O error (reading
// /proc/self/mem at its start gives one), or, for a file cut short after it
// was opened, that it ended early and how many bytes it held and had. A file
// short from the start keeps the reader's own message.
TEST(ReadFailures, SayTheSystemsReasonOrThatTheFileEndedEarly) {
    TTempDir dir;
    const std::string io = dir.File("io.txt");
    std::filesystem::create_symlink("/proc/self/mem", io);
    std::string numbers;
    for (int i = 0; i < 300000; ++i) numbers += "1.5 ";  // 1.2 MB: more than a block of the readers
    const int64_t bytes = static_cast<int64_t>(numbers.size());
    // 300000 copies of "1.5 " make 1,200,000 bytes, so this reads "(100 bytes, 1200000 expected)".
    const std::string endedEarly = ": it ended early (100 bytes, " + std::to_string(bytes) + " expected)";
    struct Case {
        const char* what;
        std::string file;
        std::function<void(const std::string& file)> read;
        std::string message;  // after "Can't read <file>"
    };
    // Cut short by 100 bytes as the job reads: once the reader is open, or
    // at the reader's first turn of the events.
    const auto cutShort = [](const std::string& file) { ::truncate(file.c_str(), 100); };
    const std::vector<Case> cases = {
        {"numbers, an I/O error", io, [](const std::string& f) { TNumberTextReader(f).CountRemaining(); },
         ": Input/output error"},
        {"numbers, cut short", dir.File("n.txt"),
         [&](const std::string& f) {
             TNumberTextReader r(f);
             cutShort(f);
             r.CountRemaining();
         },
         endedEarly},
        {"a scan, an I/O error", io, [](const std::string& f) { ScanNumberText(f); }, ": Input/output error"},
        {"a scan, cut short", dir.File("s.txt"),
         [&](const std::string& f) {
             THeadlessProgress p;
             // The cut comes from the progress hook, inside the scan after it has taken the file's
             // size.
             p.OnEventsRun = [&] { cutShort(f); };
             ScanNumberText(f, &p);
         },
         endedEarly},
        {"lines, an I/O error", io, [](const std::string& f) { ReadTextLines(f); }, ": Input/output error"},
        {"floats, an I/O error", io,
         [](const std::string& f) {
             float x;
             TBinaryInput(f).ReadFloats(&x, 1);
         },
         ": Input/output error"},
        {"floats, cut short", dir.File("f.bin"),
         [&](const std::string& f) {
             TBinaryInput in(f);
             cutShort(f);
             // bytes / 4 asks for 300000 floats, the whole file as written, so the read runs past
             // the 100 bytes left.
             std::vector<float> v(static_cast<size_t>(bytes / 4));
             in.ReadFloats(v.data(), v.size());
         },
         endedEarly},
        {"floats, short from the start", dir.File("g.bin"),
         [&](const std::string& f) {
             cutShort(f);
             TBinaryInput in(f);
             std::vector<float> v(static_cast<size_t>(bytes / 4));
             in.ReadFloats(v.data(), v.size());
         },
         ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The io link is never written, as that would write through it into /proc/self/mem. Each
        // other case gets its full file just before its read.
        if (c.file != io) WriteTextFile(c.file, numbers);
        try {
            c.read(c.file);
            // Reaching this line means the read did not throw, which counts as a failure.
            ADD_FAILURE() << "no error";
        } catch (const StmxError& e) {
            EXPECT_EQ(std::string(e.what()), "Can't read " + c.file + c.message);
        }
    }
    // The matrix readers of the statistics say the same in their reason.
    TMatrix m;
    // A 1 by 1 matrix is allocated for the readers to fill and is released by FreeMatrix at the
    // end.
    AllocMatrix(1, 1, m);
    std::string why;
    EXPECT_FALSE(ReadTextMatrix(io, m, nullptr, &why));
    // The reason holds the system's text alone, without the "Can't read" prefix.
    EXPECT_EQ(why, "Input/output error");
    EXPECT_FALSE(ReadFloatMatrix(io, m, nullptr, &why));
    EXPECT_EQ(why, "Input/output error");
    WriteTextFile(dir.File("short.bin"), "12");
    EXPECT_FALSE(ReadFloatMatrix(dir.File("short.bin"), m, nullptr, &why));
    // Two bytes cannot hold the single float the matrix asks for, and the reason from the call
    // before must be cleared, not kept.
    EXPECT_EQ(why, "") << "short from the start: no reason of the reading";
    FreeMatrix(m);
}

}  // namespace

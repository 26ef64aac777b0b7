// The signals window's saves, read back.
#include <QImage>

#include "ExplorerFixture.h"
#include "TextInput.h"
#include "TextNum.h"

namespace {

using Saves = ExplorerFixture;

TEST_F(Saves, ThePictureTheSourceImagesAndTheValuesReadBack) {
    Start();
    TEEGsignals& g = Signals();
    // Nothing loaded: nothing to save, nothing asked.
    g.SaveButtClick();
    g.SaveTOMIRA1Click();
    g.SaveEEGERP1Click();
    EXPECT_TRUE(ui.fileChoices.empty());

    WriteStmx(File("s.stmx"), 4);
    w->SetDataTypeSourceTime();
    S().SamplingRateHz = 100;
    ASSERT_TRUE(w->OpenDataFile(File("s.stmx")));

    // The trace picture as a 24-bit BMP.
    ui.saveFileAnswers.push_back({true, File("traces.bmp")});
    g.SaveButtClick();
    EXPECT_EQ(ui.fileChoices.back().Title, "Save image file");
    EXPECT_EQ(ui.fileChoices.back().FilterIndex, 1);
    const std::string bmp = ReadWholeFile(File("traces.bmp"));
    ASSERT_GT(bmp.size(), 30u);
    EXPECT_EQ(bmp.substr(0, 2), "BM");
    // In a BMP header, byte 28 holds the bits per pixel, so this checks the 24-bit depth. The
    // image read back must then equal TraceBitmap once converted to RGB32.
    EXPECT_EQ(static_cast<unsigned char>(bmp[28]), 24);
    const QImage back(QString::fromStdString(File("traces.bmp")));
    EXPECT_EQ(back.size(), g.TraceBitmap.size());
    EXPECT_EQ(back.convertToFormat(QImage::Format_RGB32), g.TraceBitmap);

    // The page's source images: every frame of the page.
    ui.saveFileAnswers.push_back({true, File("page.stmx")});
    g.SaveTOMIRA1Click();
    EXPECT_EQ(ui.fileChoices.back().Title, "Save TOMIRA file");
    EXPECT_EQ(ui.fileChoices.back().DefaultExt, "stmx");
    // The saved page holds every frame, so it reads back equal to the loaded stmx file.
    EXPECT_EQ(ReadFloatFile(File("page.stmx")), ReadFloatFile(File("s.stmx")));
    // Never over the file being shown.
    ui.saveFileAnswers.push_back({true, File("s.stmx")});
    // Choosing the file being shown as the target is refused with a message, and that file is left
    // as it was.
    g.SaveTOMIRA1Click();
    EXPECT_EQ(ui.LastMessage(), "Output would replace the input " + File("s.stmx"));
    EXPECT_EQ(ReadFloatFile(File("page.stmx")), ReadFloatFile(File("s.stmx")));
}

TEST_F(Saves, ProcessedValuesOfAPageOfNineteenElectrodes) {
    Start();
    WriteEegText(File("erp.asc"), 600, 19);
    WriteTextFile(File("erp.txt"), "taken\r\n");
    S().NumElectrodes = 19;
    S().SamplingRateHz = 250;
    ASSERT_TRUE(w->OpenDataFile(File("erp.asc")));
    TEEGsignals& g = Signals();
    // erp.txt already exists, so the proposal for erp.asc skips to erp1.txt.
    EXPECT_EQ(g.ProposedEEGSaveName(), File("erp1.txt"));
    g.AvRefButtClick();
    ui.saveFileAnswers.push_back({true, File("out.txt")});
    g.SaveEEGERP1Click();
    EXPECT_EQ(ui.fileChoices.back().FileName, File("erp1.txt"));
    EXPECT_EQ(ui.fileChoices.back().Title, "Save EEG/ERP file");
    EXPECT_EQ(ui.fileChoices.back().FilterIndex, 3);
    const std::vector<std::string> lines = ReadTextLines(File("out.txt"));
    // 600 frames go in but the page holds 512. There are 513 lines because the file ends with a
    // line break, and each line has 19 fields of 16 characters.
    ASSERT_EQ(lines.size(), 513u);
    EXPECT_EQ(lines[512], "");
    EXPECT_EQ(lines[0].size(), 19u * 16);
    const std::vector<double> values = ReadAllNumbers(File("out.txt"));
    ASSERT_EQ(values.size(), 512u * 19);
    // Page is indexed from 1, so Page[512][19] is the last field of the last line and Page[1][1]
    // the first field of the first.
    EXPECT_EQ(lines[511].substr(18 * 16), SciField(g.Page[512][19]));
    EXPECT_EQ(lines[0].substr(0, 16), SciField(g.Page[1][1]));
    // Loaded again: 512 frames.
    w->ClearEEGERPfile1Click();
    ASSERT_TRUE(w->OpenDataFile(File("out.txt")));
    EXPECT_EQ(g.TotalFrames, 512);
    // With erp.txt itself loaded the proposal is erp1.txt too.
    S().EEGFileName = File("erp.txt");
    EXPECT_EQ(g.ProposedEEGSaveName(), File("erp1.txt"));
    WriteTextFile(File("erp1.txt"), "");
    // Once erp1.txt exists, the numbering moves on to erp2.txt.
    EXPECT_EQ(g.ProposedEEGSaveName(), File("erp2.txt"));
}

}  // namespace

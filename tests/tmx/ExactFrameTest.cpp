// The exact-matrix frame TeTmx037: its fields, messages and single run.
#include <gtest/gtest.h>

#include <QLabel>
#include <QLineEdit>
#include <QTimer>
#include <QWidget>

#include "ScriptedUI.h"
#include "SynthSystem.h"
#include "eTmxFrame037.h"

// The captions are compared character for character, so their exact spelling is pinned. Each label
// is found by its edit's objectName plus "Label" and must name that edit as its buddy.
TEST(ExactFrame, FieldsAreReadOnlyWithTheirCaptions) {
    TeTmx037 f;
    EXPECT_EQ(f.objectName(), "eTmx037");
    EXPECT_EQ(f.size(), QSize(279, 184));
    const std::vector<std::pair<QLineEdit*, QString>> fields = {
        {f.IterLab, "Iter"},      {f.ConvLab, "Conv"}, {f.MaxIterLab, "MaxIter"}, {f.EpsLab, "Eps"},
        {f.NElab, "Number of electrodes"}, {f.NVlab, "Numbre of voxels"}, {f.RegLab, "Regularization"}};
    for (const auto& [edit, caption] : fields) {
        EXPECT_TRUE(edit->isReadOnly()) << caption.toStdString();
        EXPECT_EQ(edit->size(), QSize(121, 22));
        auto* label = f.findChild<QLabel*>(edit->objectName() + "Label");
        ASSERT_NE(label, nullptr);
        EXPECT_EQ(label->text(), caption);
        EXPECT_EQ(label->buddy(), edit);
    }
    // Two positions pin the layout: the top-left and the lower-right field.
    EXPECT_EQ(f.IterLab->pos(), QPoint(151, 111));
    EXPECT_EQ(f.RegLab->pos(), QPoint(7, 27));
}

TEST(ExactFrame, RunShowsItsIterationFinishedAndCannotBeStartedTwice) {
    TSynthSystem sys(50);
    TSysDirScope scope(sys.Dir());
    TScriptedUI ui;
    QWidget owner;
    TeTmx037 f(&owner);
    f.Owner = &owner;
    f.Inputs.ElectrodeFileName = sys.WriteUserElectrodes("e12.sxyz", 12);
    f.Inputs.OutputFileName = sys.File("subj.spinv");
    f.Inputs.NoRegularization = false;
    f.Inputs.RelativeToMean = false;
    f.Inputs.SnrMode = true;
    f.Inputs.RegValue = 1000;
    // A second start from the events processed between iterations does
    // nothing, and the owner stays disabled meanwhile.
    int secondResult = -1;
    bool ownerEnabledDuringRun = true;
    // A zero-delay timer fires only once events are processed, i.e. during the run. It records
    // whether the owner is enabled at that point and tries a second start, which must return
    // false.
    QTimer::singleShot(0, [&] {
        ownerEnabledDuringRun = owner.isEnabled();
        secondResult = f.ComputeExactTransfMatrix() ? 1 : 0;
    });
    // The first run succeeds. Afterwards the owner is enabled again, Running is false, and exactly
    // one message was shown.
    EXPECT_TRUE(f.ComputeExactTransfMatrix());
    EXPECT_EQ(secondResult, 0);
    EXPECT_FALSE(ownerEnabledDuringRun);
    EXPECT_TRUE(owner.isEnabled());
    EXPECT_FALSE(f.Running());
    EXPECT_EQ(ui.messages, std::vector<std::string>{"Finished"});
    // The output name gets "-eTOMIRA" before its extension; "subj.spinv" becomes
    // "subj-eTOMIRA.spinv".
    EXPECT_TRUE(FileExists(sys.File("subj-eTOMIRA.spinv")));
    EXPECT_EQ(f.MaxIterLab->text(), "200");
    EXPECT_EQ(f.EpsLab->text(), "1E-7");
    EXPECT_EQ(f.NElab->text(), "12");
    EXPECT_EQ(f.NVlab->text(), "6239");
    EXPECT_EQ(f.RegLab->text(), "1000");
    // The iteration count shown must lie in [2, 200].
    EXPECT_GE(f.IterLab->text().toInt(), 2);
    EXPECT_LE(f.IterLab->text().toInt(), 200);
    EXPECT_FALSE(f.ConvLab->text().isEmpty());
}

// A missing electrode file makes the run return false with exactly one message, which is not
// "Finished", and no output file.
TEST(ExactFrame, FailureShowsItsMessageAndNotFinished) {
    TSynthSystem sys(30);
    TSysDirScope scope(sys.Dir());
    TScriptedUI ui;
    TeTmx037 f;
    f.Inputs.ElectrodeFileName = sys.File("missing.sxyz");
    f.Inputs.OutputFileName = sys.File("x.spinv");
    EXPECT_FALSE(f.ComputeExactTransfMatrix());
    ASSERT_EQ(ui.messages.size(), 1u);
    EXPECT_NE(ui.messages[0], "Finished");
    EXPECT_FALSE(FileExists(sys.File("x-eTOMIRA.spinv")));
}

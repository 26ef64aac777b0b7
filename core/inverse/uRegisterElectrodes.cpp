/*
 * Maps a user's electrode coordinates onto the template head in two stages. First, the five
 * landmarks of the user's file are fitted by least squares to the system landmarks, giving an
 * affine map r = a + Bq that is written out and applied to the electrodes. Second, every electrode
 * is moved along its direction from the template centroid onto a spherical-spline surface fitted
 * to the 316 template electrodes, and its radial shift is reported as its error. Each output name
 * comes from an input name with a changed extension and is refused if it would replace an input.
 * The older route reads electrodes without landmarks and runs only the second stage.
 */
#include "uRegisterElectrodes.h"

#include <cmath>
#include <initializer_list>
#include <string_view>
#include <vector>

#include "FileNames.h"
#include "OutputSet.h"
#include "SafeOutput.h"
#include "StmxErrors.h"
#include "TextInput.h"
#include "TextNum.h"
#include "uElectrodeFiles.h"
#include "uInitDir01.h"
#include "usphint.h"

namespace {

// The names user and system landmarks must carry, in this order; they are compared with the
// upper-cased, trimmed electrode name.
const char* const LandmarkNames[5] = {"NZ", "IZ", "RPA", "LPA", "CZ"};

const char* const UserLandmarkMessages[5] = {
    "First Landmark must be Nz (nasion). Aborting.",
    "Second Landmark must be Iz (inion). Aborting.",
    "Third Landmark must be RPA (right pre-auricular). Aborting.",
    "Fourth Landmark must be LPA (left pre-auricular). Aborting.",
    "Fifth Landmark must be Cz (vertex). Aborting.",
};

const char* const SystemLandmarkMessages[5] = {
    "First system Landmark must be Nz (nasion). Aborting.",
    "Second system Landmark must be Iz (inion). Aborting.",
    "Third system Landmark must be RPA (right pre-auricular). Aborting.",
    "Fourth system Landmark must be LPA (left pre-auricular). Aborting.",
    "Fifth system Landmark must be Cz (vertex). Aborting.",
};

// Used both when the first line's count is not 5 and when the reader returns some other number of
// lines.
const char* const LandmarkCountMessage = "First line in Landmarks file must be 5. Aborting.";
const char* const LandmarkMatrixMessage = "Can't invert [YourLandMarks]^2 matrix. Aborting.";
const char* const NoElectrodesMessage = "Can't read electrodes";

// Above this 1-norm condition number the landmark Gram matrix counts as
// singular: coplanar landmarks whose coordinates are not exact binary
// fractions leave rounding-sized pivots that the inverse would accept.
constexpr long double MaxLandmarkCondition = 1e12L;

// The count on the first non-blank line of a file, as the electrode reader
// takes it; false when there is none.
bool ReadElectrodeCount(const std::string& fileName, int64_t& n) {
    // Only the first non-blank line counts; if its first token is not an integer, ParseInteger's
    // result makes the function return false.
    for (const std::string& line : ReadTextLines(fileName)) {
        const std::vector<std::string_view> tokens = SplitBlanks(line);
        if (tokens.empty()) continue;
        return ParseInteger(tokens[0], n);
    }
    return false;
}

// The landmark's name, trimmed, with letters a to z upper-cased.
std::string LandmarkName(const TElectrodeLine& line) {
    std::string name = ElectrodeName(line);
    for (char& c : name)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return name;
}

void ReadLandmarks(const std::string& fileName, TMatrixE& M, const char* const messages[5]) {
    int64_t n = 0;
    // Checking the count first gives a count such as 4 or 7 the landmark message instead of the
    // reader's general error about too few lines.
    if (!ReadElectrodeCount(fileName, n) || n != 5) throw StmxError(LandmarkCountMessage);
    const std::vector<TElectrodeLine> lines = ReadElectrodeLines(fileName);
    if (lines.size() != 5) throw StmxError(LandmarkCountMessage);
    AllocMatrixE(5, 3, M);
    for (int k = 1; k <= 5; ++k) {
        const TElectrodeLine& line = lines[static_cast<size_t>(k - 1)];
        M[k][1] = line.X;
        M[k][2] = line.Y;
        M[k][3] = line.Z;
        if (LandmarkName(line) != LandmarkNames[k - 1]) throw StmxError(messages[k - 1]);
    }
}

// An output may never take the place of one of the job's inputs.
void RefuseInputOverwrite(const std::string& output, std::initializer_list<const std::string*> inputs) {
    for (const std::string* input : inputs)
        if (SameFilePath(output, *input))
            throw StmxRefusal("Output file " + output + " would replace an input file");
}

long double Norm1(const TMatrixE& M) {
    long double best = 0;
    for (int j = 1; j <= M.Cols; ++j) {
        long double s = 0;
        for (int i = 1; i <= M.Rows; ++i) s += std::fabs(M[i][j]);
        // Written as a negated test so that a NaN column sum replaces the maximum and stays there;
        // the condition check in FitLandmarkAffine then fails, since NaN <= 1e12 is false.
        if (!(s <= best)) best = s;  // a NaN wins
    }
    return best;
}

// Writes the electrode file again with E's coordinates: line 1 the count,
// then per electrode its three numbers in the scientific form followed by
// the input's text after its third number, byte for byte.
void WriteResultFile(const std::string& inputFile, const TMatrixE& E, const std::string& outputFile) {
    // The input is read again to recover each line's text after its third number, which TMatrixE
    // does not hold.
    const std::vector<TElectrodeLine> lines = ReadElectrodeLines(inputFile);
    // The file was read before; a different count means it changed meanwhile.
    if (static_cast<int64_t>(lines.size()) != E.Rows || E.Cols != 3) throw StmxError("Can't read " + inputFile);
    TTextWriter out(outputFile);
    out.PutInt(E.Rows).EndLine();
    for (int i = 1; i <= E.Rows; ++i)
        out.PutSci(E[i][1]).PutSci(E[i][2]).PutSci(E[i][3]).Put(lines[static_cast<size_t>(i - 1)].Rest).EndLine();
    out.Commit();
}

void ReadUserElectrodes(const std::string& fileName, TMatrixE& E) {
    ReadElectrodesE(fileName, E);
    if (E.Rows < 1 || E.Cols != 3) throw StmxError(NoElectrodesMessage);
}

}  // namespace

void ReadLandmarkPair(const std::string& LandmarkFile, TMatrixE& Q, TMatrixE& R) {
    ReadLandmarks(LandmarkFile, Q, UserLandmarkMessages);
    ReadLandmarks(SysDir + SysLandmarksFile, R, SystemLandmarkMessages);
}

void FitLandmarkAffine(const std::string& LandmarkFile, TVectorE& a, TMatrixE& B) {
    TMatrixE Q, R, G, Gcopy, C;
    TVectorE qMean, rMean, Bq;
    ReadLandmarkPair(LandmarkFile, Q, R);
    ColumnMeansE(qMean, Q);  // Q, R are centred from here on
    ColumnMeansE(rMean, R);

    MatTSelfMultE(G, Q);
    AllocMatrixE(3, 3, Gcopy);
    CopyMatrixE(Gcopy, G);
    // Positive definiteness alone would pass coplanar landmarks whose pivots are only
    // rounding-sized, so the 1-norm condition number of the kept copy times the inverse is checked
    // as well.
    if (!InvertSymPosDefE(G)) throw StmxError(LandmarkMatrixMessage);
    const long double condition = Norm1(Gcopy) * Norm1(G);
    if (!(condition <= MaxLandmarkCondition)) throw StmxError(LandmarkMatrixMessage);

    MatTMatMultE(C, R, Q);  // C[i][k] = sum over landmarks of Rc[m][i] Qc[m][k]
    FreeMatrixE(B);
    MatMatMultE(B, C, G);
    MatVecMultE(Bq, B, qMean);
    AllocVectorE(3, a);
    for (int i = 1; i <= 3; ++i) a[i] = rMean[i] - Bq[i];

    FreeMatrixE(Q);
    FreeMatrixE(R);
    FreeMatrixE(G);
    FreeMatrixE(Gcopy);
    FreeMatrixE(C);
    FreeVectorE(qMean);
    FreeVectorE(rMean);
    FreeVectorE(Bq);
}

void ApplyAffine(const TVectorE& a, const TMatrixE& B, TMatrixE& E) {
    if (a.Count != 3 || B.Rows != 3 || B.Cols != 3 || (E.Rows > 0 && E.Cols != 3))
        throw DimensionError("ApplyAffine: sizes do not match");
    for (int n = 1; n <= E.Rows; ++n) {
        long double* e = E.Row(n);
        // The row is both input and output, so its old x, y, z are copied before the first
        // component is overwritten.
        const long double q[3] = {e[0], e[1], e[2]};
        for (int i = 1; i <= 3; ++i) {
            long double s = a[i];
            for (int j = 1; j <= 3; ++j) s += B[i][j] * q[j - 1];
            e[i - 1] = s;
        }
    }
}

void WriteAffineTransf(const std::string& LandmarkFile, const TVectorE& a, const TMatrixE& B) {
    const std::string target = ChangeFileExt(LandmarkFile, AffineTransfSuffix);
    // The target is only refused against the landmark file here; RegisterRealElectrodes also
    // checks it against the electrode file.
    RefuseInputOverwrite(target, {&LandmarkFile});
    TTextWriter out(target);
    out.Line("The affine transformation equation is r=a+Bq, where r is the position");
    out.Line("vector in the MNI coord system; q is the position vector in your system,");
    out.Line("\"a\" is a vector and \"B\" is a matrix. This was determined by making the");
    out.Line("least squares fit between your set of q-vectors and the MNI's set");
    out.Line("of r-vectors for Nz, Iz, RPA, LPA, Cz.");
    out.Put("Your file with landmarks: ").Put(LandmarkFile).EndLine();
    out.EndLine();
    out.Line("The \"a\" vector:");
    out.PutSci(a[1]).PutSci(a[2]).PutSci(a[3]).EndLine();
    out.EndLine();
    out.Line("The \"B\" matrix:");
    for (int i = 1; i <= 3; ++i) out.PutSci(B[i][1]).PutSci(B[i][2]).PutSci(B[i][3]).EndLine();
    out.Commit();
}

void WritePartialResult(const std::string& ElectrodeFile, const TMatrixE& E, std::string& PartialFile) {
    const std::string target = ChangeFileExt(ElectrodeFile, PartialResultSuffix);
    RefuseInputOverwrite(target, {&ElectrodeFile});
    WriteResultFile(ElectrodeFile, E, target);
    // PartialFile is set only after the write has committed, so a failure leaves the caller's name
    // unchanged.
    PartialFile = target;
}

void WriteFinalRegistration(const std::string& InputFile, const TMatrixE& E, long double MeanError,
                            long double WorstError, int32_t WorstElectrode, std::string& FinalFile,
                            std::string& GoodnessFile) {
    const std::string finalName = ChangeFileExt(InputFile, FinalRegisteredSuffix);
    const std::string goodnessName = ChangeFileExt(InputFile, GoodnessSuffix);
    RefuseInputOverwrite(finalName, {&InputFile});
    RefuseInputOverwrite(goodnessName, {&InputFile});
    WriteResultFile(InputFile, E, finalName);
    FinalFile = finalName;

    // The goodness file is written after the registered electrodes, so its errors describe the
    // coordinates just written.
    TTextWriter out(goodnessName);
    out.Put("Mean error (mm) = ").Put(SciText15(MeanError)).EndLine();
    out.Put("Worst electrode number = ").PutInt(WorstElectrode).EndLine();
    out.Put("Worst electrode error (mm) = ").Put(SciText15(WorstError)).EndLine();
    out.Commit();
    GoodnessFile = goodnessName;
}

void ProjectOntoTemplateScalp(TMatrixE& E, long double& MeanError, long double& WorstError,
                              int32_t& WorstElectrode) {
    if (E.Rows < 1 || E.Cols != 3) throw StmxError(NoElectrodesMessage);
    const std::string templateFile = SysDir + LeadFieldElectrodesFile;
    TMatrixE T, Pts, Dirs;
    TVectorE c, Coef;
    ReadElectrodesE(templateFile, T);
    // The count must fit the uint16_t that the spline routines take below; 65535 is that type's
    // largest value.
    if (T.Rows < 1 || T.Cols != 3 || T.Rows > 65535) throw StmxError("Can't read " + templateFile);
    // T is centred after this call, so the template radii and directions below are measured from
    // its centroid, and c is kept to move the user's electrodes into the same frame and back.
    ColumnMeansE(c, T);  // T is centred on its centroid

    // Template: radius and direction of every electrode from the centroid.
    const int NT = T.Rows;
    AllocMatrixE(NT, 3, Pts);
    for (int i = 1; i <= NT; ++i) {
        long double r, theta, phi;
        CartToSph(T[i][1], T[i][2], T[i][3], r, theta, phi);
        Pts[i][1] = r;
        Pts[i][2] = theta;
        Pts[i][3] = phi;
    }
    // Electrodes seen from the same centroid.
    const int N = E.Rows;
    AllocMatrixE(N, 3, Dirs);
    for (int i = 1; i <= N; ++i) {
        long double r, theta, phi;
        CartToSph(E[i][1] - c[1], E[i][2] - c[2], E[i][3] - c[3], r, theta, phi);
        Dirs[i][1] = r;
        Dirs[i][2] = theta;
        Dirs[i][3] = phi;
    }

    long double C0 = 0;
    // The spline gives scalp radius as a function of direction, fitted through the template
    // electrodes' radii.
    FitSphSpline(static_cast<uint16_t>(NT), Pts, Coef, C0);

    MeanError = 0;
    WorstError = 0;
    WorstElectrode = 0;
    for (int i = 1; i <= N; ++i) {
        long double rNew = 0;
        // rNew is the template scalp radius in electrode i's direction.
        EvalSphSpline(static_cast<uint16_t>(NT), Pts, Coef, rNew, Dirs[i][2], Dirs[i][3], C0);
        const long double d = std::fabs(rNew - Dirs[i][1]);
        // A strict comparison keeps the first electrode among equal worst errors; if every error
        // is 0, WorstElectrode stays 0, and otherwise it is 1-based.
        if (d > WorstError) {
            WorstError = d;
            WorstElectrode = i;
        }
        MeanError += d;
        // Only the radius changes. An electrode at 90 mm where the surface lies at 88 mm moves 2
        // mm inward along its direction and adds 2 to the error sum.
        Dirs[i][1] = rNew;
    }
    MeanError /= N;

    for (int i = 1; i <= N; ++i) {
        long double x, y, z;
        SphToCart(Dirs[i][1], Dirs[i][2], Dirs[i][3], x, y, z);
        // The centroid is added back so the projected electrodes are in the template's own
        // coordinates again.
        E[i][1] = x + c[1];
        E[i][2] = y + c[2];
        E[i][3] = z + c[3];
    }

    FreeMatrixE(T);
    FreeMatrixE(Pts);
    FreeMatrixE(Dirs);
    FreeVectorE(c);
    FreeVectorE(Coef);
}

void RegisterRealElectrodes(const std::string& LandmarkFile, const std::string& ElectrodeFile,
                            std::string& FinalFile, std::string& GoodnessFile, std::string& PartialFile,
                            long double& MeanError, long double& WorstError, int32_t& WorstElectrode) {
    // The outputs, in the order written. No output of the job may land on
    // the other input either.
    const std::vector<std::string> outputs = {
        ChangeFileExt(LandmarkFile, AffineTransfSuffix), ChangeFileExt(ElectrodeFile, PartialResultSuffix),
        ChangeFileExt(ElectrodeFile, FinalRegisteredSuffix), ChangeFileExt(ElectrodeFile, GoodnessSuffix)};
    // Each writer checks its target only against its own input, so the cross pairs are refused
    // here before anything is written: the three electrode-file outputs against the landmark file,
    // and the affine file against the electrode file.
    for (size_t i = 1; i < outputs.size(); ++i) RefuseInputOverwrite(outputs[i], {&LandmarkFile});
    RefuseInputOverwrite(outputs[0], {&ElectrodeFile});

    TVectorE a;
    TMatrixE B, E;
    AsOneResult([&] {
        PlanResultTargets(outputs);
        FitLandmarkAffine(LandmarkFile, a, B);
        WriteAffineTransf(LandmarkFile, a, B);
        ReadUserElectrodes(ElectrodeFile, E);
        ApplyAffine(a, B, E);
        // The partial result holds the electrodes after the affine map only; the projection below
        // then changes E in place.
        WritePartialResult(ElectrodeFile, E, PartialFile);
        ProjectOntoTemplateScalp(E, MeanError, WorstError, WorstElectrode);
        WriteFinalRegistration(ElectrodeFile, E, MeanError, WorstError, WorstElectrode, FinalFile, GoodnessFile);
    });
    FreeVectorE(a);
    FreeMatrixE(B);
    FreeMatrixE(E);
}

void RegisterOldXyzElectrodes(const std::string& XyzFile, std::string& FinalFile, std::string& GoodnessFile,
                              long double& MeanError, long double& WorstError, int32_t& WorstElectrode) {
    TMatrixE E;
    AsOneResult([&] {
        // Without landmarks the coordinates go straight to the scalp projection, so only the final
        // and goodness files are planned.
        PlanResultTargets({ChangeFileExt(XyzFile, FinalRegisteredSuffix), ChangeFileExt(XyzFile, GoodnessSuffix)});
        ReadUserElectrodes(XyzFile, E);
        ProjectOntoTemplateScalp(E, MeanError, WorstError, WorstElectrode);
        WriteFinalRegistration(XyzFile, E, MeanError, WorstError, WorstElectrode, FinalFile, GoodnessFile);
    });
    FreeMatrixE(E);
}

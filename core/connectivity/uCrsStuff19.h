#pragma once
// Connectivity between regions of interest (ROIs) and between electrodes.
//
// From epochs of EEG/ERP data the engine accumulates, per frequency band,
// four sums of cross-spectra (packed Hermitian, see AccumulateCrossSpectrum):
// of the electrode Fourier coefficients x, of the ROI current densities
// y = ConnRoiTransf * x (three components per ROI), and of both after every
// coefficient (electrode) or component triple (ROI) is scaled to unit
// amplitude. From these sums it computes per pair the total, instantaneous
// and lagged linear dependence (the "nonlinear" dependence on the normalised
// sums), the coherences / phase synchronisations 1 - exp(-v), and their
// chi-square probabilities, and writes them as text matrices, one per band.
//
// Scaling: the dependences are log-likelihood ratios per complex
// observation, the same quantity for electrodes and ROIs (a pair of ROIs
// with one component each equals the electrode value). With n independent
// complex coefficients, 2 n v is asymptotically chi-square with 2pq (total)
// or pq (instantaneous, lagged) degrees of freedom, p = q = 3 for ROIs and 1
// for electrodes; ChiSquareProb doubles its argument, so the probability is
// ChiSquareProb(df, n v).
//
// n = NumFiles * n_band, n_band the number of independent complex
// observations one epoch gives in the band (EpochObservations): the band's
// bin count for epochs without taper and padding and bins strictly between
// 0 Hz and Nyquist; fewer where a taper or the padding correlates
// neighbouring bins (n_band = B^2 / sum_kl |c_kl|^2, c_kl the correlation of
// bins k and l of white noise); a real coefficient (0 Hz, Nyquist) counts as
// half an observation for the instantaneous dependence and not at all for
// the lagged one. The instantaneous and lagged probabilities use their own
// n; the total's statistic is n_inst Inst + n_lag Lag (= n Tot when the two
// agree; in a band of real coefficients only, where Lag is 0 by construction,
// the total is tested as the instantaneous dependence). The phase synchronisations count the correlations of the
// normalised coefficients, which are weaker.
#include <cstdint>
#include <string>
#include <vector>

#include "StmxErrors.h"
#include "uCrsStuff17.h"
#include "uMatToolsDynSingle33.h"

class TProgress;

// Independent complex observations of one band per epoch, for the real
// parts (instantaneous dependence) and the imaginary parts (lagged).
struct TBandObservations {
    long double Inst = 0, Lag = 0;
};
// Per band: the linear cross-spectra, the normalised electrode and the
// normalised ROI cross-spectra.
enum TObservationKind { ObsLinear = 0, ObsEegPhase = 1, ObsRoiPhase = 2 };
struct TEpochObservations {
    TBandObservations Kind[3];
};

// The observations one epoch of NTF samples, padded to NTF2 and tapered by
// Window (none: nullptr), gives in every band of Bands.
void EpochObservations(const TBandTable& Bands, float FreqRes, int32_t NTF, int32_t NTF2, const TVector* Window,
                       std::vector<TEpochObservations>& Out);

struct TConnectivityWork {
    TBandTable Bands;          // built by the caller before AllocConnectivityWork
    int32_t NE = 0, NR = 0, NTF2 = 0;
    std::string RoiTransfFile;
    TMatrix ConnRoiTransf;     // 3NR x NE: row 3(r-1)+c is component c of ROI r
    TMatrixArray ConnEegCrss, ConnEegPhaseCrss;  // NumBands x (NE x NE)
    TMatrixArray ConnRoiCrss, ConnRoiPhaseCrss;  // NumBands x (3NR x 3NR)
    TMatrix EpochRe, EpochIm;  // NE x NTF2: samples, then Fourier coefficients
    TVector BinRe, BinIm;      // NE: one bin
    TVector RoiRe, RoiIm;      // 3NR: one bin of the ROIs
    TMatrix EegTot, EegInst;   // NE x NE: dependences of one band
    TMatrix RoiTot, RoiInst;   // NR x NR
    TMatrix SplitRe, SplitIm;  // 3NR x 3NR: one ROI cross-spectrum split
    TMatrix Re6, Im6, Big12;   // one ROI pair
    TMatrix Re3, Im3, Big6;    // one ROI
    // Per ROI and band: log-determinants of the ROI's own 6 x 6 real form and
    // of its 3 x 3 real part (valid where the Ok flag is set).
    std::vector<long double> BlockLogDet, BlockLogDetReal;
    std::vector<bool> BlockOk, BlockOkReal;
    int32_t NumEpochs = 0;                 // epochs accumulated since the last zeroing
    // Observations per band summed over the epochs accumulated, and those of
    // one epoch under the settings last used (NTF, resolution, taper).
    std::vector<TEpochObservations> ObsSum, ObsEpoch;
    int32_t ObsNtf = 0;
    float ObsFreqRes = 0;
    bool ObsTapered = false;
    std::vector<float> ObsWindow;
    std::vector<std::string> Inputs;       // files read, never to be overwritten
};

// Allocates the work set for the current band table (accumulators zeroed)
// and reads the ROI matrix with the checked reader (its message, naming the
// file, when it cannot be read or holds a value that is not finite); an ROI
// matrix without exactly NE columns is refused with a message naming it, and
// so is a job of one electrode (no pair to relate). Here and in the zeroing
// and the release, the events of Progress (when given) run at every
// accumulator.
void AllocConnectivityWork(TConnectivityWork& W, int32_t NE, int32_t NTF2, const std::string& RoiTransfFile,
                           TProgress* Progress = nullptr);
void ZeroConnectivityAccumulators(TConnectivityWork& W, TProgress* Progress = nullptr);
// Releases the whole work set and the band table.
void FreeConnectivityWork(TConnectivityWork& W, TProgress* Progress = nullptr);

// The adding and writing routines let the job's events run as they read,
// accumulate, compute and write (Progress.LetEventsRun, also while their
// parallel loops run); a confirmed Stop ends them between the blocks and
// epochs of a long file and between the bands of the results
// (StmxStopped: the result in work is not written). A Stop after them is
// the caller's to read.
//
// Adds one epoch of NTF frames read from the start of FileName. Cross-spectra
// that leave the single-precision range end the job: "The cross-spectra for
// <file> are beyond the single-precision range: nothing written".
void AddEegFileToConnectivity(TProgress& Progress, TConnectivityWork& W, const std::string& FileName, int32_t NTF,
                              int32_t NTF2, int32_t NE, bool AvgRef, float FreqRes);
// The same with a taper: sample t (padding included) times Window[t].
void AddEegFileToConnectivity2(TProgress& Progress, TConnectivityWork& W, const std::string& FileName, int32_t NTF,
                               int32_t NTF2, int32_t NE, bool AvgRef, float FreqRes, const TVector& Window);
// Cuts a long file into consecutive epochs of NTF frames and adds them all;
// values after the last whole epoch are ignored.
void AddBigEegFileToConnectivity(TProgress& Progress, TConnectivityWork& W, const std::string& FileName, int32_t NTF,
                                 int32_t NTF2, int32_t NE, bool AvgRef, float FreqRes, int32_t& NumEpochs);

// Bins[b] := the number of FFT bins of band b.
void CountBandBins(const TConnectivityWork& W, TIntVector& Bins, float FreqRes);

// A pair whose dependence cannot be computed (singular, identical or flat).
class TConnPairError : public StmxError {
public:
    using StmxError::StmxError;
};

// Total and instantaneous dependence of every electrode pair of the packed
// NE x NE cross-spectrum S; diagonals 0. Identical channels (or a channel
// without power) throw StmxError naming the pair.
void EegDependence(int32_t NE, const TMatrix& S, TMatrix& Tot, TMatrix& Inst);
// The same for ROI pairs of the packed 3NR x 3NR cross-spectrum S:
// Tot = ln(det S_ii det S_jj / det S_pair), Inst = the same of the real
// parts. A singular pair throws StmxError with the message of its kind and
// the pair.
void RoiDependence(TConnectivityWork& W, int32_t NR, const TMatrix& S, TMatrix& Tot, TMatrix& Inst);

// ---------------------------------------------------------------------------
// Output files

constexpr int32_t ConnOutputItems = 20;

// Writes the selected connectivity results (Flags[k+1] = 1 selects item k)
// as text matrices named ChangeFileExt(BaseName, "-ROIlinDep.txt") and so on:
// the ROI results, and with IncludeEEG the electrode results. Only the
// groups with a selected item are computed; every file is committed once all
// are complete, so a failure leaves none of them.
void WriteConnectivityResults(TProgress& Progress, TConnectivityWork& W, const std::string& BaseName, int32_t NumFiles,
                              int32_t NE, int32_t NTF, int32_t NTF2, int32_t BandType, float SampRate, float F1,
                              float F2, float FreqRes, const TIntVector& Flags, const TIntVector& Bins,
                              bool IncludeEEG);
// The files WriteConnectivityResults writes for Flags (as there): for each
// selected item in order, the ROI result, ChangeFileExt(BaseName,
// "-ROIlinDep.txt") and so on, and with IncludeEEG the electrode result
// ("-EEGlinDep.txt"). Pages name the outputs of a job with it before the job
// runs.
std::vector<std::string> ConnectivityResultNames(const std::string& BaseName, const TIntVector& Flags,
                                                 bool IncludeEEG);
// The ROI activity texts WriteRoiActivityTexts writes for EegFile: with
// SqrAct "-SqrAct@Rois.txt", with XyzAct "-XyzAct@Rois.txt".
std::vector<std::string> RoiActivityTextNames(const std::string& EegFile, bool SqrAct, bool XyzAct);
// The measures (items 2-7, 14-19) of one side.
void WriteRoiConnectivity(TProgress& Progress, TConnectivityWork& W, const std::string& BaseName, int32_t NumFiles,
                          int32_t NE, int32_t NTF, int32_t NTF2, int32_t BandType, float SampRate, float F1, float F2,
                          float FreqRes, const TIntVector& Flags, const TIntVector& Bins);
void WriteEegConnectivity(TProgress& Progress, TConnectivityWork& W, const std::string& BaseName, int32_t NumFiles,
                          int32_t NE, int32_t NTF, int32_t NTF2, int32_t BandType, float SampRate, float F1, float F2,
                          float FreqRes, const TIntVector& Flags, const TIntVector& Bins);
// The probabilities (items 8-13) of one side.
void WriteRoiConnProb(TProgress& Progress, TConnectivityWork& W, const std::string& BaseName, int32_t NumFiles,
                      int32_t NE, int32_t NTF, int32_t NTF2, int32_t BandType, float SampRate, float F1, float F2,
                      float FreqRes, const TIntVector& Flags, const TIntVector& Bins);
void WriteEegConnProb(TProgress& Progress, TConnectivityWork& W, const std::string& BaseName, int32_t NumFiles,
                      int32_t NE, int32_t NTF, int32_t NTF2, int32_t BandType, float SampRate, float F1, float F2,
                      float FreqRes, const TIntVector& Flags, const TIntVector& Bins);

// The ROI activity of one EEG/ERP text file, NumFrames frames of NE values:
// "-SqrAct@Rois.txt" (one line per frame, the power of each ROI) and
// "-XyzAct@Rois.txt" (three lines per frame: x, y, z of each ROI).
void WriteRoiActivityTexts(TProgress& Progress, TConnectivityWork& W, const std::string& EegFile, int32_t NumFrames,
                           int32_t NE, bool SqrAct, bool XyzAct);

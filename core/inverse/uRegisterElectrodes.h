#pragma once
// Registration of measured electrode positions to the template head.
//
// Real electrodes: an affine map r = a + B q, fitted by least squares on the
// five landmarks NZ, IZ, RPA, LPA, CZ (user coordinates q, template MNI
// coordinates r from "SysLandMarks.sxyz"), takes the electrodes into MNI
// space (the partial result); then every electrode keeps its direction from
// the centroid of the 316 template electrodes and gets the template scalp's
// radius in that direction, interpolated by a spherical spline (the final
// result). Old ".xyz" files are already in template space and only get the
// scalp projection. The errors reported are the radial moves in mm.
//
// Every failure ends the job with StmxError carrying the user's message.
// The outputs of one registration are one result: they appear together
// when all are complete; a failure leaves none of them ("The files this job
// had written were removed." ends its message when some were).
#include <cstdint>
#include <string>

#include "uMatToolsDyn33.h"

// The system data read (SysLandmarksFile, and LeadFieldElectrodesFile as
// the template scalp) are named in uElectrodeFiles.h.

// Output suffixes (replacing the extension of the input's file name).
inline constexpr const char* AffineTransfSuffix = "-AffineTransf.txt";
inline constexpr const char* PartialResultSuffix = "-MNI-PartialResult.sxyz";
inline constexpr const char* FinalRegisteredSuffix = "-MNI-FinalRegistered.sxyz";
inline constexpr const char* GoodnessSuffix = "-GoodnessOfRegistrationInfo.txt";

// The full route: writes "-AffineTransf.txt" beside the landmark file and
// "-MNI-PartialResult.sxyz", "-MNI-FinalRegistered.sxyz" and
// "-GoodnessOfRegistrationInfo.txt" beside the electrode file.
// WorstElectrode is the 1-based position of the electrode moved farthest,
// 0 when none moved.
void RegisterRealElectrodes(const std::string& LandmarkFile, const std::string& ElectrodeFile,
                            std::string& FinalFile, std::string& GoodnessFile, std::string& PartialFile,
                            long double& MeanError, long double& WorstError, int32_t& WorstElectrode);

// Scalp projection only; writes the final and goodness files.
void RegisterOldXyzElectrodes(const std::string& XyzFile, std::string& FinalFile, std::string& GoodnessFile,
                              long double& MeanError, long double& WorstError, int32_t& WorstElectrode);

// Reads and checks the user's landmarks into Q and the system landmarks into
// R (5 x 3 each, rows NZ, IZ, RPA, LPA, CZ).
void ReadLandmarkPair(const std::string& LandmarkFile, TMatrixE& Q, TMatrixE& R);

// Least-squares affine map from the user's landmarks to the system ones.
void FitLandmarkAffine(const std::string& LandmarkFile, TVectorE& a, TMatrixE& B);

// Every row e of E (N x 3) := a + B e.
void ApplyAffine(const TVectorE& a, const TMatrixE& B, TMatrixE& E);

// "-AffineTransf.txt" beside the landmark file.
void WriteAffineTransf(const std::string& LandmarkFile, const TVectorE& a, const TMatrixE& B);

// The electrode file with E's coordinates and its own name texts, as
// "-MNI-PartialResult.sxyz".
void WritePartialResult(const std::string& ElectrodeFile, const TMatrixE& E, std::string& PartialFile);

// The same as "-MNI-FinalRegistered.sxyz", then the goodness file.
void WriteFinalRegistration(const std::string& InputFile, const TMatrixE& E, long double MeanError,
                            long double WorstError, int32_t WorstElectrode, std::string& FinalFile,
                            std::string& GoodnessFile);

// Moves every electrode of E (N x 3, MNI mm, N >= 1) along its direction
// from the template centroid onto the template scalp.
void ProjectOntoTemplateScalp(TMatrixE& E, long double& MeanError, long double& WorstError,
                              int32_t& WorstElectrode);

// The whole-file reader of ".crss" files (declared in uCrsStuff17.h).
#include <string>
#include <utility>

#include "Progress.h"
#include "StmxErrors.h"
#include "uCrsStuff17.h"

// Reads a whole cross-spectra file into memory. It reads the header with ReadCrssHeader and
// rejects a header with no electrodes or no matrices, or a file shorter than that header
// announces. It then reads numMatrices square matrices of ne by ne floats, row by row, from just
// past the header. The caller's outputs are assigned only after every read has succeeded, so a
// throw leaves them unchanged.
void ReadCrssMatrices(const std::string& FileName, int32_t& NumElectrodes, int32_t& NumMatrices, int32_t& BandType,
                      float& FreqResolution, float& Freq1, TMatrixArray& Matrices, TProgress* Events) {
    TBinaryInput in(FileName);
    int32_t numFiles, ne, ntf, ntf2, numMatrices, bandType;
    float samplingRate, freq1, freq2, freqRes;
    ReadCrssHeader(in, numFiles, ne, ntf, ntf2, numMatrices, bandType, samplingRate, freq1, freq2, freqRes);
    if (ne < 1 || numMatrices < 1)
        throw StmxError("Wrong header in cross-spectra file " + FileName + ": " + std::to_string(ne) +
                        " electrodes, " + std::to_string(numMatrices) + " matrices");
    const int64_t need = CrssFileSize(ne, numMatrices);
    // The size check comes before allocation, so a short file fails before numMatrices matrices
    // are allocated.
    if (in.Size() < need)
        throw StmxError("Cross-spectra file " + FileName + " is too short: " + std::to_string(in.Size()) +
                        " bytes; its header (" + std::to_string(ne) + " electrodes, " +
                        std::to_string(numMatrices) + " matrices) needs " + std::to_string(need));
    TMatrixArray matrices;
    AllocMatrixArray(numMatrices, ne, ne, matrices);
    in.Seek(CrssHeaderBytes);
    // Matrices and rows are 1-based, and each row is ne consecutive floats of the file. Events run
    // once per matrix.
    for (int32_t i = 1; i <= numMatrices; ++i) {
        for (int32_t j = 1; j <= ne; ++j) in.ReadFloats(matrices[i].Row(j), static_cast<size_t>(ne));
        LetEventsRun(Events);
    }
    NumElectrodes = ne;
    NumMatrices = numMatrices;
    BandType = bandType;
    Freq1 = freq1;
    FreqResolution = freqRes;
    Matrices = std::move(matrices);
}

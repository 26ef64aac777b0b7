/*
 * Frees the shared scalp vectors and matrices and empties the electrode labels.
 */
#include "ScalpShared.h"

#include "uScalpStuff.h"

void ResetScalpShared() {
    FreeVector(ScalpValues);
    FreeVector(ElectrodeValues);
    FreeVector(ScalpCurvature);
    FreeMatrix(ScalpWeights);
    FreeIntMatrix(ScalpNeighbours);
    ElectrodeLabels.Clear();
}

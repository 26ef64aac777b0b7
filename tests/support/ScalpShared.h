#pragma once
// The explorer's scalp data live in globals shared by its windows: tests that
// fill them empty them again so that the next test starts clean.
void ResetScalpShared();

#pragma once
// Part of unit uMatToolsDyn33; everything is declared in its main header.
#include "uMatToolsDyn33.h"

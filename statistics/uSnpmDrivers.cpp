// The test drivers built into the program, by the names of the dispatch
// table (DriverNames). A selection whose driver is missing here ends its run
// with a message and writes nothing.
#include "uSnpmRun.h"

std::map<std::string, TDriverEntry> BuiltDriverEntries() { return {}; }

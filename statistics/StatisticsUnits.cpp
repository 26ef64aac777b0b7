// The statistics program's units are added beside this file.

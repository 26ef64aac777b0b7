// The utilities program's units are added beside this file.

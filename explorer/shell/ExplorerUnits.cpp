// The explorer's units are added beside this file.

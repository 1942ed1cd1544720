// The install folder that the folder dialog proposes.
#pragma once

// Sets Setup.DefaultFolder: an earlier installation's folder, found through its registered open
// command, else the program-files folder plus "\Kavrin".
void ProposeDefaultFolder();
int ReadProgramFilesDir(char* destination);  // room for 200 bytes; 1 read, 0 not
void ReadOpenCommand(char* destination);     // room for 300 bytes

#pragma once

class Folders;

/*
    Versions up to 3.3 kept the database in the program's folder, where a
    current system does not let a user write.  At start-up the program offers
    once to move it into the data folder.
*/
namespace DatabaseRelocation {

// True when an old database sits in InstallDir + "Database" and the data
// folder holds no inspector's database yet.
bool isOffered(const Folders &folders);

// Moves the old database, its dictionaries and the excluded-fonts list into
// the data folder and trashes the old template tables and blank diagrams
// that now come with the program.  Failures leave files where they were.
void relocate(const Folders &folders);

} // namespace DatabaseRelocation

#pragma once

namespace glintwell {

// How one Load (or restore) command ended. Nothing in the job itself depends on it; the
// command-line tool turns it into its exit status.
enum class LoadOutcome {
    Loaded,           // the whole splash image was written
    NotConnected,     // no writer could be opened
    Refused,          // the writer takes no splash picture
    FileNotOpened,    // the picture file could not be opened
    NoMemoryForFile,  // no buffer for the file's bytes (also a file too long to hold)
    ReadFailed,       // fewer bytes than the file's length, or a read error
    NoMemoryForImage, // no buffer for the screen raster or the splash image
    ConversionFailed, // the picture is not a JPEG the converter can use
    EraseFailed,      // the writer did not erase its splash area
    WriteFailed,      // a block write failed
    Stopped,          // stopped on request, before the erase or after a block
    NoBackup,         // restore: there is no backup for the writer's type
    BackupUnusable,   // restore: the file is not a splash image this writer takes
    NotConfirmed,     // restore: the user chose not to put the backup back
    NoBackupMade,     // no backup could be made of the writer's picture, and the job did not
                      // go on without one: nothing was erased
    WriterLost,       // the connection had to be opened again and the device that answered
                      // was not proven the writer the job began with: nothing was erased
    WriterNotChosen,  // more than one connected device answered as a writer and none was
                      // chosen: nothing beyond the identify was sent to any of them
};

} // namespace glintwell

#pragma once

#include <string>

#include "capture/captureengine.h"
#include "capture/compressedsaver.h"
#include "platform/dialogs.h"
#include "platform/filesystem.h"
#include "session/sessionview.h"
#include "settings/datetext.h"
#include "settings/saveformat.h"
#include "settings/sharedvalues.h"

namespace tarvo {

// The session's saves: the save dialogs of the Save button, the Save menu item and the
// question about an unsaved recording, the automatic save, the saves of takes, and the
// bookkeeping of whether the device holds samples that no save has written. Every file
// written is told to the view (SessionView::recordingSaved) once.
//
// Saves write the format the chosen name's extension asks for (SaveFormatOfName; WAVE for
// any other name), the automatic save the format of AutoSaveFormat. WAVE goes through the
// capture engine; FLAC, Opus, Ogg Vorbis and MP3 through `saver`, which keeps the window
// responsive while it encodes. A compressed save that fails or is cancelled tells the user
// what happened and that the recording is kept; it then counts as not saved, exactly as a
// failed WAVE save. User-interface thread only.
class SaveFlow {
public:
    // Automatic saves go to `workingFolder` (empty: the process's current folder). `closed`
    // is the session's flag that is true once its shutdown has closed it: a dialog or a save
    // that ends after that writes and says nothing more.
    SaveFlow(CaptureEngine& wave, CompressedSaver& saver, SharedValues& values, SessionState& state,
             platform::Dialogs& dialogs, platform::FileSystem& files, SessionView& view,
             const DateText& dates, std::string workingFolder, const bool& closed);

    SaveFlow(const SaveFlow&) = delete;
    SaveFlow& operator=(const SaveFlow&) = delete;

    // What the device holds. A recording starts or resumes: it grows and holds unsaved
    // samples. It pauses or stops: it no longer grows. A take begins: unsaved samples again.
    // What it holds was written (or there was nothing to write). A new device: nothing.
    void recordingGrows() { notSaved_ = growing_ = true; }
    void recordingHalts() { growing_ = false; }
    void samplesAdded() { notSaved_ = true; }
    void allWritten() { notSaved_ = false; }
    void newDevice() { notSaved_ = growing_ = false; }
    // The device holds samples that no save has written since they were recorded.
    bool holdsUnsaved() const { return notSaved_; }
    // A save is under way (copied on a worker or encoded): the event loop runs meanwhile,
    // and the timer's steps that would save or start anything wait for its end.
    bool busy() const { return busy_; }

    // The file an automatic save writes for `fileName` (the working folder joined with it).
    std::string automaticSavePath(const std::string& fileName) const;

    // Writes the recording to `name` in `format`; Failed (the user has been told) when it was
    // not written. A written file is told to the view.
    CaptureOutcome save(const std::string& name, SaveFormat format);

    // Save-file dialog (empty name, first filter, overwrite prompt) offering `waveFilter`
    // followed by the compressed formats; a chosen name becomes SaveName and is saved. A
    // failed save leaves the recording unsaved.
    enum class DialogOutcome { Saved, Cancelled, Failed };
    DialogOutcome saveThroughDialog(const char* waveFilter, const char* defaultExt);

    // Save button: default name (of the MIDI file, else of the recording's times), the
    // save dialog, then the encoder dialog with the name.
    void saveButton();
    // The question about an unsaved recording; true on Yes (and the session still open).
    bool askToSave();
    // After Yes and Stop: the save dialog, offered again while the chosen name cannot be
    // written, so only the user's cancel gives the recording up.
    void saveUntilWrittenOrCancelled();
    // The automatic save of a programmed recording: WaveFileName becomes the automatic-save
    // name of the recording's times in AutoSaveFormat, written to the working folder.
    CaptureOutcome saveAutomatically();
    // Reset: a recording saved under a short alias is moved to its long name.
    void moveShortNameSave();

private:
    CaptureEngine& wave_;
    CompressedSaver& saver_;
    SharedValues& values_;
    SessionState& state_;
    platform::Dialogs& dialogs_;
    platform::FileSystem& files_;
    SessionView& view_;
    const DateText& dates_;
    std::string workingFolder_;
    const bool& closed_;

    bool busy_ = false;
    bool notSaved_ = false;
    bool growing_ = false;
};

}  // namespace tarvo

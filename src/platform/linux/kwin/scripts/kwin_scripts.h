#pragma once

// The files of this folder, built into the program (cmake/embed-text.cmake).
namespace platform::kwin {

// What every KWin script of the program holds: talking to the program, the windows, the
// one-shot jobs.
extern const char kCommonJs[];
// The pushing script's job.
extern const char kPushingJs[];
// The interface the scripts call on the program's connection.
extern const char kProbeXml[];

}  // namespace platform::kwin

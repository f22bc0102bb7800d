#pragma once

// The events the editor sends the page, by name.
namespace editorEvents
{
inline constexpr const char* bankUpdate = "bankUpdate";
inline constexpr const char* importStatus = "importStatus";
inline constexpr const char* presetState = "presetState";
inline constexpr const char* cycleUpdate = "cycleUpdate";

// The events that show a moment of the sound: a newer one makes an older one that has not been
// sent yet worthless, so a web view that falls behind gets only the newest of each.
inline constexpr const char* display[] = { cycleUpdate, bankUpdate };
} // namespace editorEvents

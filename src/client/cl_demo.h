// Demos: recording the server's messages to a file, playing a file back in place of the
// connection (forwards, or backwards with dem_rewind), timing a playback, and playing packed
// ".dz" demos through the outside unpacker. CL_GetMessage is the client's one message source.
#pragma once

// The longest message a demo record may hold.
inline constexpr int kDemoMaxMessage = 64000;
// The unpacker that turns "name.dz" into "name.dem" beside it; it runs in the game folder.
inline constexpr char kDemoUnpacker[] = "dzip.exe";

// What CL_GetMessage returns.
enum DemoMessage : int { kDemoLost = -1, kDemoNothing = 0, kDemoReliable = 1, kDemoUnreliable = 2 };

// Registers "record", "stop", "playdemo" and "timedemo" (after CL_ClientStartup).
void Demo_Setup();
// The next message into net_message: from the demo being played (one record, 1), or from the
// connection (1 reliable, 2 unreliable, -1 lost), recording it when a recording runs. 0 when
// nothing is due now. Keep-alive messages are skipped and never recorded.
int CL_GetMessage();
// Appends net_message as a record with the current view angles (nothing while demopause is
// set); a failed write stops the recording with a message.
void CL_WriteDemoMessage();
// Ends a playback (no effect otherwise): closes the file, disconnects, reports a timedemo.
void Demo_EndPlayback();
// Ends a recording with the disconnect record ("stop"); prints when none runs.
void Demo_StopRecording();
// Ends the playback and the recording and forgets any unpacker (program shutdown, tests).
void Demo_Shutdown();

// Console commands.
void Demo_RecordCmd();
void Demo_StopCmd();
void Demo_PlayCmd();
void Demo_TimeCmd();

// For tests: records held on the rewind stack, whether a playback waits for the unpacker, and
// whether an unpacker process is held.
int Demo_RewindDepth();
bool Demo_WaitingForUnpacker();
bool Demo_UnpackerRunning();

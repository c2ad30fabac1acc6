// Message texts and message boxes by string id.
//
// LoadMessage returns the text of a string id, joining continuation chains: a text that
// begins with ContinuationMark goes on with the text of the next id (the mark is dropped).
// ShowMessageId shows one string, used as a wsprintf format, under the caption SetupTitle.
// Both count bytes of the ANSI text as the string loader delivers it (code page 950).
#pragma once

#include <cstddef>

#ifdef _WIN32
#include <windows.h>
using MessageOwner = HWND;
#else
using MessageOwner = void*;
#endif

constexpr char ContinuationMark = '!';
constexpr size_t MessageBufferSize = 516; // each of LoadMessage's three result buffers
constexpr size_t MessageTextLimit = 512;  // longest assembled message, NUL not counted

// The message of string id with its continuations, in one of three buffers used in turn: a
// result stays intact through the next two calls. Never null: after a missing id or an
// over-long chain it has shown an internal-error box and holds what was assembled before.
const char* LoadMessage(int id);

// Formats string id (no continuations) with the arguments and shows it with owner, caption
// SetupTitle and flags (MB_ values). Returns the button that closed the box. A missing id
// shows an empty text; an over-long result is cut at a whole character to fit its buffer.
int ShowMessageId(MessageOwner owner, int id, unsigned flags, ...);

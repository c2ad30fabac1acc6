// A host for the engine tests that sits in front of the platform's own host: every call goes
// through to the real files, memory and texts, and the test host records what the engine showed
// and sent (error boxes, progress figures, file names), counts what it holds (blocks, files),
// and can fail the n-th call of one kind, so that a test can walk a failure through every place
// where the engine allocates, reads, writes or creates.
#pragma once

#include "unzip/extract_state.h"

#include <functional>
#include <string>
#include <vector>

enum class HostCall { Allocate, Read, Write, Create, Open, Count };

struct EngineBox {
    HostWindow owner;
    std::string text;
};

struct TestHost {
    // Fail the failAt-th call (1-based) of kind failKind; 0: fail nothing.
    HostCall failKind = HostCall::Allocate;
    int failAt = 0;
    bool failed = false; // the chosen failure happened
    int calls[static_cast<int>(HostCall::Count)] = {};

    int heldBlocks = 0;                // allocated and not yet freed
    int openFiles = 0;                 // opened or created and not yet closed
    std::vector<EngineBox> boxes;      // error boxes, in order
    std::vector<int> loadedIds;        // string ids loaded, in order
    std::vector<unsigned> progress;    // PDM_PROGRESS figures, in order
    std::vector<std::string> setFiles; // PDM_SETFILE names, in order
    std::vector<std::string> created;  // paths created, in order
    std::vector<std::string> deleted;  // paths deleted, in order
    bool forwardBoxes = false;         // also show the boxes through the platform host
    bool failDosTime = false;          // SetDosTime reports a date that does not convert
    // A walk that goes round in circles would read for ever: past this many reads every read
    // fails, and readLimitHit tells the test.
    int readLimit = 1000000;
    bool readLimitHit = false;

    // Reply to PDM_PROGRESS (default: 0, not cancelled); called with the figure.
    std::function<intptr_t(unsigned)> onProgress;
    // Result of the queue drain (default: 0).
    std::function<int()> onDrain;
};

// Puts a TestHost in front of the platform host for its scope.
class ScopedTestHost {
  public:
    explicit ScopedTestHost(TestHost& host);
    ~ScopedTestHost();
    ScopedTestHost(const ScopedTestHost&) = delete;
    ScopedTestHost& operator=(const ScopedTestHost&) = delete;

  private:
    const EngineHost* previous_;
};

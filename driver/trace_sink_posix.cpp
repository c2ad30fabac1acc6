// Portable builds have no debugger channel for traces: the texts are dropped.
void SendTraceText(const char*) {}

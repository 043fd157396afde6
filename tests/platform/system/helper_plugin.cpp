// Test helper library: stands in for a gateway plug-in.
extern "C" int RemotePoll() { return 42; }

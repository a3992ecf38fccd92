// A loadable library that exports no VST 2.4 entry under either name.
extern "C" __attribute__((visibility("default"))) int quorvaneFakeNotAnEntry() { return 0; }

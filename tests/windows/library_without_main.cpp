// A Windows library that is no plug-in: it exports no `main`.
extern "C" __declspec(dllexport) int notAPluginEntry() { return 42; }

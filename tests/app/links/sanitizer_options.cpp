// The link tests push hundreds of MB through sockets and bound the CPU it costs. With the
// sanitizer's default quarantine of 256 MB of freed blocks, every buffer the network layer takes
// is fresh memory and a page fault; that cost, not ours, filled the measured time several times
// over. A smaller quarantine still catches a use of a block freed shortly before.
#if defined(__SANITIZE_ADDRESS__)
extern "C" const char* __asan_default_options()
{
    return "quarantine_size_mb=8";
}
#endif

// vyapp-startmeter RESULTFILE PROGRAM [ARGS...]: runs PROGRAM and writes its CPU time and its
// peak resident memory to RESULTFILE ("cpu_ms peak_kb exit_code").
//
// BM_Startup cannot read the peak from its own wait for the app: Linux hands a process that
// execs the largest resident set of the memory it leaves, and a child started from the
// benchmark leaves the benchmark's (the whole test support, tens of megabytes). This small
// program starts the app from its own small memory, so the peak it reads is the app's.
#include <cstdio>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

int main(int argc, char *argv[])
{
    if (argc < 3) {
        std::fputs("usage: vyapp-startmeter RESULTFILE PROGRAM [ARGS...]\n", stderr);
        return 2;
    }
    const pid_t pid = fork();
    if (pid < 0)
        return 2;
    if (pid == 0) {
        execv(argv[2], argv + 2);
        _exit(127);
    }
    int status = 0;
    rusage usage{};
    if (wait4(pid, &status, 0, &usage) != pid)
        return 2;
    const auto ms = [](const timeval &t) { return t.tv_sec * 1000.0 + t.tv_usec / 1000.0; };
    std::FILE *out = std::fopen(argv[1], "w");
    if (!out)
        return 2;
    std::fprintf(out, "%.3f %ld %d\n", ms(usage.ru_utime) + ms(usage.ru_stime), usage.ru_maxrss,
        WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status));
    return std::fclose(out) == 0 ? 0 : 2;
}

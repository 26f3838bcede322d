/* peakrss FILE PROGRAM [ARG...]: runs PROGRAM and writes its peak resident memory in KiB
 * to FILE; exits as PROGRAM did.
 *
 * The kernel's figure for a child also counts the image its exec replaced, and a child
 * started with vfork (as posix_spawn does) replaced its parent's: started from the driver,
 * every program would seem as large as the driver. Linked statically, this starter is
 * smaller than anything it measures. */
#define _DEFAULT_SOURCE
#include <spawn.h>
#include <stdio.h>
#include <sys/resource.h>
#include <sys/wait.h>

extern char **environ;

int main(int argc, char **argv) {
  if (argc < 3) {
    fprintf(stderr, "usage: peakrss FILE PROGRAM [ARG...]\n");
    return 127;
  }
  pid_t pid;
  int rc = posix_spawn(&pid, argv[2], NULL, NULL, argv + 2, environ);
  if (rc != 0) {
    fprintf(stderr, "peakrss: cannot start %s\n", argv[2]);
    return 127;
  }
  int status;
  struct rusage ru;
  if (wait4(pid, &status, 0, &ru) != pid) return 127;
  FILE *out = fopen(argv[1], "w");
  if (out == NULL || fprintf(out, "%ld\n", ru.ru_maxrss) < 0 || fclose(out) != 0) return 127;
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128;
}

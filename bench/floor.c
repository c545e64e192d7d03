/* The floor under the protocol path: per input line it writes a fixed number of bytes to standard
 * output and to standard error and flushes both, as the engine does per command, and computes
 * nothing. No engine that writes as much can answer faster.
 *
 *   cc -O2 -o floor bench/floor.c && ./floor OUT_BYTES ERR_BYTES < session.txt
 */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

enum { kLineSize = 4096, kLineWidth = 42 };

/* A block of `size` bytes shaped like text: dashes broken into lines. */
static char *text_block(size_t size) {
  char *block = malloc(size + 1);
  if (block == NULL) return NULL;
  memset(block, '-', size);
  for (size_t k = kLineWidth - 1; k < size; k += kLineWidth) block[k] = '\n';
  if (size > 0) block[size - 1] = '\n';
  return block;
}

int main(int argc, char **argv) {
  if (argc != 3) {
    fprintf(stderr, "usage: floor OUT_BYTES ERR_BYTES < lines\n");
    return 2;
  }
  const size_t out_size = strtoul(argv[1], NULL, 10);
  const size_t err_size = strtoul(argv[2], NULL, 10);
  char *out = text_block(out_size);
  char *err = text_block(err_size);
  if (out == NULL || err == NULL) return 1;
  char line[kLineSize];
  while (fgets(line, sizeof line, stdin) != NULL) {
    fwrite(out, 1, out_size, stdout);
    fwrite(err, 1, err_size, stderr);
    fflush(stdout);
    fflush(stderr);
  }
  free(out);
  free(err);
  return 0;
}

/* A client of the installed library, written in C and built with nothing but
 * pkg-config: renders a song file through the C API and writes the samples
 * as raw 16-bit stereo.
 *
 *   render_song SONG RATE REPEAT OUT.raw
 *
 * Prints "frames=F loop=L spf=S length=N rendered=R" for the test to check
 * against the song's header. Exits 1 on any failure, a library of another
 * version than its installed headers' included. */
#include <playqrt/playqrt.h>
#include <playqrt/version.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

static unsigned char *read_file(const char *path, size_t *size) {
  FILE *f = fopen(path, "rb");
  unsigned char *data = NULL;
  size_t used = 0, room = 0, got;
  if (!f) return NULL;
  do {
    if (used == room) {
      unsigned char *grown;
      room = room ? 2 * room : 65536;
      grown = realloc(data, room);
      if (!grown) break;
      data = grown;
    }
    got = fread(data + used, 1, room - used, f);
    used += got;
  } while (got > 0);
  fclose(f);
  *size = used;
  return data;
}

int main(int argc, char **argv) {
  size_t size = 0, got, total = 0;
  unsigned char *data;
  int status = -1;
  qrt_song *song;
  qrt_info info;
  int16_t lr[2 * 1000];
  FILE *out;

  if (argc != 5) {
    fprintf(stderr, "usage: render_song SONG RATE REPEAT OUT.raw\n");
    return 1;
  }
  if (strcmp(qrt_version(), QRT_VERSION_STRING) != 0) {
    fprintf(stderr, "library %s, headers %s\n", qrt_version(), QRT_VERSION_STRING);
    return 1;
  }
  data = read_file(argv[1], &size);
  if (!data) return 1;
  song = qrt_open(data, size, (unsigned)atoi(argv[2]), &status);
  free(data); /* the library keeps its own copy */
  if (!song) {
    fprintf(stderr, "%s: %s\n", argv[1], qrt_status_text(status));
    return 1;
  }
  if (qrt_get_info(song, &info) != QRT_OK || qrt_set_repeat(song, atoi(argv[3])) != QRT_OK) return 1;
  out = fopen(argv[4], "wb");
  if (!out) return 1;
  /* Odd-sized requests, so that the end does not fall on a boundary. */
  while ((got = qrt_render(song, lr, 1000 - total % 7)) > 0) {
    fwrite(lr, 4, got, out);
    total += got;
  }
  if (qrt_render(song, lr, 10) != 0) return 1;
  fclose(out);
  printf("version=%s frames=%lu loop=%lu spf=%lu length=%llu rendered=%lu tell=%lu\n", qrt_version(),
         (unsigned long)info.frame_count, (unsigned long)info.loop_frame,
         (unsigned long)(info.sample_rate / info.frame_rate), (unsigned long long)info.length,
         (unsigned long)total, (unsigned long)qrt_tell(song));
  qrt_close(song);
  return 0;
}

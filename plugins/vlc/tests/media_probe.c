/*
 * What a player built on libvlc shows of a file before it plays it: parses
 * the file as VLC's playlists and media information do (the demuxer in its
 * preparsing mode) and prints its duration, its description and how the
 * parse ended, one "name=value" per line. Options after the file go to
 * VLC as they would on its command line.
 */
#include <stdio.h>
#include <stdlib.h>
#include <time.h>

#include <vlc/vlc.h>

int main(int argc, char **argv) {
  if (argc < 2) {
    fprintf(stderr, "usage: %s FILE [VLC-OPTION...]\n", argv[0]);
    return 2;
  }
  const char *args[64] = {"--no-dbus", "--quiet"};
  int count = 2;
  for (int i = 2; i < argc && count < 64; ++i) args[count++] = argv[i];
  libvlc_instance_t *vlc = libvlc_new(count, args);
  if (vlc == NULL) {
    fprintf(stderr, "libvlc_new failed\n");
    return 1;
  }
  libvlc_media_t *media = libvlc_media_new_path(vlc, argv[1]);
  if (media == NULL || libvlc_media_parse_with_options(media, libvlc_media_parse_local, 20000) != 0) {
    fprintf(stderr, "cannot parse %s\n", argv[1]);
    return 1;
  }
  libvlc_media_parsed_status_t status;
  const struct timespec pause = {0, 10 * 1000 * 1000};
  while ((status = libvlc_media_get_parsed_status(media)) == 0) nanosleep(&pause, NULL);
  char *description = libvlc_media_get_meta(media, libvlc_meta_Description);
  printf("parsed=%s\n", status == libvlc_media_parsed_status_done ? "done" : "failed");
  printf("duration_ms=%lld\n", (long long)libvlc_media_get_duration(media));
  printf("description=%s\n", description != NULL ? description : "");
  free(description);
  libvlc_media_release(media);
  libvlc_release(vlc);
  return 0;
}

/*
 * A player built on libvlc moving the slider: starts a file paused, sets
 * the position (as the slider does), plays to the end and exits. VLC's
 * options come after the file and the position, so the file audio output
 * can catch what it plays.
 */
#include <stdio.h>
#include <stdlib.h>
#include <time.h>

#include <vlc/vlc.h>

static void Wait(libvlc_media_player_t *player, int (*done)(libvlc_state_t)) {
  const struct timespec pause = {0, 5 * 1000 * 1000};
  for (int i = 0; i < 6000 && !done(libvlc_media_player_get_state(player)); ++i) nanosleep(&pause, NULL);
}

static int Paused(libvlc_state_t state) { return state == libvlc_Paused || state >= libvlc_Stopped; }
static int Over(libvlc_state_t state) { return state >= libvlc_Stopped; }

int main(int argc, char **argv) {
  if (argc < 3) {
    fprintf(stderr, "usage: %s FILE POSITION [VLC-OPTION...]\n", argv[0]);
    return 2;
  }
  const char *args[64] = {"--no-dbus", "--quiet", "--start-paused"};
  int count = 3;
  for (int i = 3; i < argc && count < 64; ++i) args[count++] = argv[i];
  libvlc_instance_t *vlc = libvlc_new(count, args);
  if (vlc == NULL) return 1;
  libvlc_media_t *media = libvlc_media_new_path(vlc, argv[1]);
  libvlc_media_player_t *player = libvlc_media_player_new_from_media(media);
  libvlc_media_release(media);
  if (player == NULL || libvlc_media_player_play(player) != 0) return 1;
  Wait(player, Paused);
  libvlc_media_player_set_position(player, strtof(argv[2], NULL));
  libvlc_media_player_set_pause(player, 0);
  Wait(player, Over);
  const libvlc_state_t state = libvlc_media_player_get_state(player);
  libvlc_media_player_release(player);
  libvlc_release(vlc);
  return state == libvlc_Ended ? 0 : 1;
}

/* A client that ends its process while another of its threads renders:
 * main starts a thread that renders a song forever and calls exit(0) once
 * the thread is under way. Whatever exit() tears down must not pull the
 * library's memory from under the thread: the process exits 0, never with
 * a signal.
 *
 * To make the moment certain rather than a matter of luck, a handler
 * registered with atexit() before the song is opened (so that it runs after
 * everything the library registers) waits until the thread has finished
 * two more renders.
 *
 *   exit_while_rendering SONG
 */
#define _POSIX_C_SOURCE 200809L /* clock_gettime under -std=c99 */

#include <playqrt/playqrt.h>

#include <pthread.h>
#include <stdio.h>
#include <stdlib.h>
#include <time.h>

static pthread_mutex_t lock = PTHREAD_MUTEX_INITIALIZER;
static pthread_cond_t rendered = PTHREAD_COND_INITIALIZER;
static unsigned long renders = 0;

static void *render_forever(void *song) {
  int16_t lr[2 * 256];
  for (;;) {
    qrt_render(song, lr, 256);
    pthread_mutex_lock(&lock);
    ++renders;
    pthread_cond_broadcast(&rendered);
    pthread_mutex_unlock(&lock);
  }
  return NULL;
}

/* Waits for `more` renders beyond the current count, for at most 10 s. */
static void await_renders(unsigned long more) {
  struct timespec deadline;
  unsigned long target;
  clock_gettime(CLOCK_REALTIME, &deadline);
  deadline.tv_sec += 10;
  pthread_mutex_lock(&lock);
  target = renders + more;
  while (renders < target) {
    if (pthread_cond_timedwait(&rendered, &lock, &deadline) != 0) break;
  }
  pthread_mutex_unlock(&lock);
}

static void after_the_library(void) { await_renders(2); }

int main(int argc, char **argv) {
  static unsigned char file[1 << 20];
  size_t size;
  int status = -1;
  qrt_song *song;
  pthread_t thread;
  FILE *in;

  if (argc != 2 || !(in = fopen(argv[1], "rb"))) return 2;
  size = fread(file, 1, sizeof file, in);
  fclose(in);
  if (atexit(after_the_library) != 0) return 3;
  song = qrt_open(file, size, 0, &status);
  if (!song || qrt_set_repeat(song, -1) != QRT_OK) return 4;
  if (pthread_create(&thread, NULL, render_forever, song) != 0) return 5;
  await_renders(1);
  exit(0);
}

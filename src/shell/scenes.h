// The scenes of the show and the timeline state they share with run_fx.
#pragma once

// State kept by run_fx from call to call; read and written only by run_fx and its scenes.
// As the program starts (timeline{}): no clock stamped, no text lists, no title shown.
struct timeline {
    float tid = 0, tid2 = 0;  // tick counts (ms) at which clocks t and t2 read 0
    float t = 0, t2 = 0;  // the two show clocks in seconds, computed at the start of every frame
    int sika = -1;        // first of three display lists of the slogan words, -1 until built
    int kuk = -1;         // first of three display lists of the title cards, -1 until built
    int first = 0;        // how many title cards a note has released, 0..3
    float turn = 0, turn2 = 0;  // time marks of the faces scene
    int clocks_set = 0;  // 1 once a jump in the song has set the clocks (tid may then be 0 or less)
};
extern timeline tl;

// Re-stamps a clock: it reads 0 from the current tick count on.
void restamp_t(void);
void restamp_t2(void);

// The one-time text lists, compiled in run_fx's prologue.
void compile_slogan_lists(int first_list);
void compile_title_lists(int first_list);

// One function per scene window; `time` is the clock the window reads.
void scene_spiral(float time);
void scene_finale(float time);
void scene_slogan(float time);
void scene_faces(float time);
void scene_ball_flash(float t);    // beats 0..7, with the titles
void scene_ball_tumble(float t2);  // beats 8..19, around the serf parade
void scene_parade(float time);
void scene_tunnel(float time);
void scene_titles(float time);
void scene_walkers(float time);

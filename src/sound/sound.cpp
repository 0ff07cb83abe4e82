// The sound core: table of sounds, channels, listener, spatialisation and the frame's update.
#include "sound/sound.h"

#include "assets/collision.h"
#include "assets/model.h"
#include "core/args.h"
#include "core/cmd.h"
#include "core/console.h"
#include "core/host_clock.h"
#include "core/mathlib.h"
#include "core/strings.h"
#include "os/error.h"
#include "render/render.h"
#include "sound/music.h"
#include "sound/sound_out.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

// Keeps the sound channels, decides how loud each one is for the listener, and sets how far ahead
// the mixer paints. Starting a sound finds or adds its name in a fixed table, claims a slot in
// `snd.channels`, works out both ear volumes and loads the samples. S_FrameUpdate stores the
// listener in `priv`, refreshes ambient, dynamic and static volumes in that order, then lets
// MixStep read the play clock and call S_MixChannels. S_SoundInit has to come first, because it
// creates the name table. Mixing or clearing the buffer can close the output, so `snd.shm` may be
// null afterwards.
cvar_rec bgmvolume("bgmvolume", "1", CVAR_ARCHIVE);
cvar_rec s_volume("volume", "0.7", CVAR_ARCHIVE);
cvar_rec s_nosound("nosound", "0");
cvar_rec s_precache("precache", "1");
cvar_rec loadas8bit("loadas8bit", "0");
cvar_rec bgmbuffer("bgmbuffer", "4096");
cvar_rec ambient_level("ambient_level", "0.3");
cvar_rec ambient_fade("ambient_fade", "100");
cvar_rec snd_noextraupdate("snd_noextraupdate", "0");
cvar_rec snd_show("snd_show", "0");
cvar_rec _snd_mixahead("_snd_mixahead", "0.1", CVAR_ARCHIVE);
cvar_rec smodname("smodname", "reviride.uni", CVAR_ARCHIVE);
cvar_rec smodvolume("smodvolume", "1", CVAR_ARCHIVE);

sound_state snd;
sound_hooks_t sound_hooks;

namespace {

constexpr float kAttenuationScale = 1500.0f;        // distance at which attenuation 1 is silent
constexpr float kStaticAttenuationDivisor = 64.0f;  // static sounds carry their attenuation x 64
constexpr int kLowMemory = 8 * 1024 * 1024;         // below this every sound is kept at 8 bits
constexpr int kFirstPlayEntity = 345;               // entity numbers of "play" and "play2"
constexpr int kFirstPlayVolEntity = 543;            // and of "playvol"
constexpr float kStartJitterSeconds = 0.1f;         // spread of one sound started twice at once
constexpr int kAmbientSilence = 8;                  // ambient targets below this are silent
constexpr int kSimulatedSamples = 0x8000;
constexpr int kSimulatedBufferBytes = 0x10000;
constexpr int kSimulatedSpeed = 22050;
constexpr float kMaxStartVolume = 64.0f;  // keeps a wild "playvol" from overflowing the mix

const char* const kAmbientNames[2] = {"ambience/water1.wav", "ambience/wind2.wav"};

struct sound_private {
    sfx_t* known = nullptr;  // kMaxSfx entries
    int num_known = 0;
    sfx_t* ambient[kAmbientChannels] = {};
    Vec3 listener_origin, listener_forward, listener_right, listener_up;
    // Completed laps of the device around its circular buffer. ReadSoundTime combines them with
    // the position to get a clock that keeps rising.
    int wraps = 0;  // of the device position
    int last_position = 0;
    sound_dma simulated = {};
    // Each of these counters moves on with every sound its console command starts, so successive
    // sounds carry different entity numbers.
    int play_entity = kFirstPlayEntity;
    int play2_entity = kFirstPlayEntity;
    int playvol_entity = kFirstPlayVolEntity;
};
sound_private priv;

sound_listener_t Listener() {
    return sound_hooks.listener ? sound_hooks.listener() : sound_listener_t{};
}

bool ChannelIsView(const sound_channel& ch) {
    return ch.entity == Listener().entity;
}

// Picks a dynamic channel and frees it. An exact match on entity and entity channel wins at once
// (-1 matches any channel of the entity, 0 never matches); otherwise the channel with the least
// time left is taken. Free channels have an end time already passed, so they win: at painted time
// 10000, ends of 10500 and 0 give 500 and -10000, and the second is chosen. Null means the
// player's own sounds hold every channel, and the new sound is dropped.
sound_channel* ChooseChannel(int entity, int entity_channel) {
    const int view = Listener().entity;
    int chosen = -1;
    int least_left = 0x7fffffff;
    for (int i = kAmbientChannels; i < kFirstStaticChannel; i++) {
        sound_channel& ch = snd.channels[i];
        if (entity_channel != 0 && ch.entity == entity &&
            (ch.entity_channel == entity_channel || entity_channel == -1)) {
            chosen = i;
            break;
        }
        // the player's own sounds are never cut by another entity's
        if (ch.sfx && ch.entity == view && entity != view) continue;
        if (ch.end - snd.painted_time < least_left) {
            least_left = ch.end - snd.painted_time;
            chosen = i;
        }
    }
    if (chosen == -1) return nullptr;
    // The old sound stops here, even if the caller then finds the new one inaudible or unable to
    // load.
    snd.channels[chosen].sfx = nullptr;
    return &snd.channels[chosen];
}

// The float is bounded before the cast, because converting an out-of-range float to int is
// undefined. The top is 64 x 255 = 16320, and fractions are dropped, so 127.5 becomes 127.
int ClampedVolume(float volume) {
    if (!(volume > 0)) return 0;  // NaN too
    if (volume > kMaxStartVolume * 255) volume = kMaxStartVolume * 255;
    return static_cast<int>(volume);
}

void UpdateAmbientSounds() {
    modelslot_t* world = Listener().world;
    // Leaving here keeps the ambient channels as they were, while the branch below, for no leaf or
    // a zero level, frees them.
    if (!snd.ambient || !world) return;
    mleaf_t* leaf = world->nodes ? Mod_PointInLeaf(priv.listener_origin, world) : nullptr;
    if (!leaf || ambient_level.value == 0) {
        for (int i = 0; i < kAmbientChannels; i++) snd.channels[i].sfx = nullptr;
        return;
    }
    for (int i = 0; i < kAmbientChannels; i++) {
        sound_channel& ch = snd.channels[i];
        // Set again every frame, which also revives a channel freed earlier. End and position are
        // left alone: a fresh channel has end 0, so the mixer treats it as having run out and
        // starts it at its loop point. Slots without an ambient sound get null and are skipped.
        ch.sfx = priv.ambient[i];
        // With a level of 0.3, a leaf value of 20 gives 6, which is below 8 and so counts as
        // silence.
        float target = ambient_level.value * leaf->ambient_sound_level[i];
        if (target < kAmbientSilence) target = 0;
        // The fade is in volume units per second, so at the default 100 a frame of 0.05 s moves
        // the volume by about 5. The checks after each step stop it at the target instead of
        // letting it swing around it.
        const float step = static_cast<float>(host_frameseconds) * ambient_fade.value;
        if (ch.master_volume < target) {
            ch.master_volume = ClampedVolume(static_cast<float>(ch.master_volume) + step);
            if (ch.master_volume > target) ch.master_volume = ClampedVolume(target);
        } else if (ch.master_volume > target) {
            ch.master_volume = ClampedVolume(static_cast<float>(ch.master_volume) - step);
            if (ch.master_volume < target) ch.master_volume = ClampedVolume(target);
        }
        ch.left_volume = ch.right_volume = ch.master_volume;
    }
}

// Static channels playing the same sound (a row of torches) are mixed once at the summed
// volume.
void CombineStaticChannels() {
    sound_channel* combine = nullptr;
    for (int i = kFirstStaticChannel; i < snd.total_channels; i++) {
        sound_channel* ch = &snd.channels[i];
        if (!ch->sfx) continue;
        // Spatialising first restores the channel's own volumes, which the previous frame's merge
        // may have raised or zeroed. Merged sums therefore do not build up from frame to frame.
        S_SpatializeChannel(ch);
        if (!ch->left_volume && !ch->right_volume) continue;
        // Neighbouring slots often hold the same sound, so the last merge target is tried before
        // searching. Three torches at 40, 30 and 20 leave the first at 90 and the others at 0, and
        // the mixer skips the zeros.
        if (combine && combine != ch && combine->sfx == ch->sfx) {
            combine->left_volume += ch->left_volume;
            combine->right_volume += ch->right_volume;
            ch->left_volume = ch->right_volume = 0;
            continue;
        }
        combine = nullptr;
        // Only earlier slots are searched, since those have already been spatialised this frame.
        // The first match may itself be silent; it then carries the sum for the group.
        for (int j = kFirstStaticChannel; j < i; j++) {
            if (snd.channels[j].sfx == ch->sfx) {
                combine = &snd.channels[j];
                break;
            }
        }
        if (combine) {
            combine->left_volume += ch->left_volume;
            combine->right_volume += ch->right_volume;
            ch->left_volume = ch->right_volume = 0;
        }
    }
}

// Turns the circular device position into a running count of frames played. A position lower than
// the last one means the device has gone round once, so this must run at least once per buffer
// length or a lap goes uncounted. With 16384 frames, 2 laps and a stereo position of 1000, the
// time is 2 x 16384 + 500 = 33268.
void ReadSoundTime() {
    const int frames = snd.shm->samples / snd.shm->channels;
    const int position = snd.simulated ? snd.shm->sample_position : SNDDMA_GetPosition();
    if (position < priv.last_position) {
        priv.wraps++;
        if (snd.painted_time > kSoundWrapLimit) {
            // the clock would overflow: start it again and drop whatever plays
            priv.wraps = 0;
            // With the laps back at 0 the play time lies inside the first buffer length, so this
            // value keeps the painted time ahead of it.
            snd.painted_time = frames;
            S_HaltAllSounds(true);
        }
    }
    priv.last_position = position;
    snd.sound_time = priv.wraps * frames + position / snd.shm->channels;
}

// One round of feeding the output, shared by the frame update and the extra mix. It uses the
// channel volumes as they stand and does not spatialise.
void MixStep() {
    if (!snd.started || snd.blocked > 0 || !snd.shm) return;
    if (snd.shm->channels < 1 || snd.shm->samples < snd.shm->channels) return;  // no buffer to fill
    Music_Update();
    if (!snd.shm) return;  // the music step may have shut the output
    // A capture that returns nonzero has already advanced the sound time itself, and the device
    // clock is then not read.
    if (!sound_hooks.capture_sound_time || !sound_hooks.capture_sound_time(snd.sound_time)) ReadSoundTime();
    // After a long stall the device has played past what was mixed. Jumping forward skips the
    // missed stretch instead of mixing sound for a time already gone.
    if (snd.painted_time < snd.sound_time) snd.painted_time = snd.sound_time;
    const int buffer_frames = snd.shm->samples / snd.shm->channels;
    double ahead = static_cast<double>(snd.shm->speed) * _snd_mixahead.value;
    // Written this way round so that NaN also becomes 0. The upper limit matters because painting
    // more than one buffer ahead would overwrite sound not yet played. At 22050 Hz the default 0.1
    // gives 2205 frames.
    if (!(ahead > 0)) ahead = 0;
    if (ahead > buffer_frames) ahead = buffer_frames;
    const int endtime = snd.sound_time + static_cast<int>(ahead);
    S_MixChannels(endtime);
    // The mixer may have closed the output after a device failure, hence the second check of the
    // record.
    if (snd.shm && !snd.simulated) SNDDMA_Submit();
}

// The sound file a console word names; false, with a message, when the name is too long
// for the sound table, which is fatal there and must not end the program from the console.
bool AddWavSuffix(char (&name)[kSfxNameSize], const char* word) {
    // Any dot in the word counts as a suffix. Without one, four characters are added to the
    // length, so a 250-character word just fits the limit of 254 and one of 251 is refused.
    const bool suffixed = std::strchr(word, '.') == nullptr;
    if (std::strlen(word) + (suffixed ? 4 : 0) > static_cast<std::size_t>(kMaxSfxNameLength)) {
        Con_Write("Sound name too long: %.32s...\n", word);
        return false;
    }
    if (suffixed)
        std::snprintf(name, sizeof(name), "%s.wav", word);
    else
        Com_StrCopyTo(name, word);
    return true;
}

// Starts one sound per word at the listener's current position. The origin stays there, so with
// attenuation 1 the sound fades as the listener walks away, while with 0 distance has no effect.
void PlayWords(int& entity, float attenuation) {
    for (int i = 1; i < Cmd_ArgCount(); i++) {
        char name[kSfxNameSize];
        if (!AddWavSuffix(name, Cmd_ArgAt(i))) continue;
        sfx_t* sfx = S_CacheSoundName(name);
        S_PlaySoundAt(entity++, 0, sfx, priv.listener_origin, 1.0f, attenuation);
    }
}

void Play_f() {
    PlayWords(priv.play_entity, 1.0f);
}

void Play2_f() {
    PlayWords(priv.play2_entity, 0.0f);
}

void PlayVol_f() {
    // Arguments come in pairs of name and volume, and a refused name skips its volume too. A
    // volume of 0.5 becomes a master volume of 127.
    for (int i = 1; i < Cmd_ArgCount(); i += 2) {
        char name[kSfxNameSize];
        if (!AddWavSuffix(name, Cmd_ArgAt(i))) continue;
        sfx_t* sfx = S_CacheSoundName(name);
        const float vol = static_cast<float>(std::atof(Cmd_ArgAt(i + 1)));
        S_PlaySoundAt(priv.playvol_entity++, 0, sfx, priv.listener_origin, vol, 1.0f);
    }
}

void StopSound_f() {
    S_HaltAllSounds(true);
}

void SoundList_f() {
    int total = 0;
    for (int i = 0; i < priv.num_known; i++) {
        sfx_t& sfx = priv.known[i];
        // Null means the samples are not in the cache at present, so the list and its total cover
        // resident sounds only.
        auto* sc = static_cast<sample_cache*>(Cache_Touch(&sfx.cache));
        if (!sc) continue;
        // Sample bytes without the header: 11025 mono samples of 2 bytes count as 22050.
        const int size = (sc->stereo + 1) * sc->length * sc->width;
        total += size;
        Con_Write("%s", sc->loop_start >= 0 ? "L" : " ");
        Con_Write("(%2db) %6i : %s\n", sc->width * 8, size, sfx.name);
    }
    Con_Write("Total resident: %i\n", total);
}

void SoundInfo_f() {
    if (!snd.started || !snd.shm) {
        Con_Write("sound system not started\n");
        return;
    }
    Con_Write("%5d stereo\n", snd.shm->channels - 1);
    Con_Write("%5d samples\n", snd.shm->samples);
    Con_Write("%5d samplepos\n", snd.shm->sample_position);
    Con_Write("%5d samplebits\n", snd.shm->sample_bits);
    Con_Write("%5d submission_chunk\n", snd.shm->submission_chunk);
    Con_Write("%5d speed\n", snd.shm->speed);
    Con_Write("0x%llx dma buffer\n",
              static_cast<unsigned long long>(reinterpret_cast<std::uintptr_t>(snd.shm->buffer)));
    Con_Write("%5d total_channels\n", snd.total_channels);
}

// Builds an output record in memory with no device behind it. The buffer size must match the
// format: 0x8000 samples of 2 bytes are 0x10000 bytes.
void SetupSimulatedOutput() {
    snd.shm = static_cast<sound_dma*>(Hunk_AllocName(sizeof(sound_dma), "shm"));
    snd.shm->split_buffer = 0;
    snd.shm->sample_bits = 16;
    snd.shm->speed = kSimulatedSpeed;
    snd.shm->channels = 2;
    snd.shm->samples = kSimulatedSamples;
    snd.shm->sample_position = 0;
    snd.shm->sound_alive = 1;
    snd.shm->game_alive = 1;
    snd.shm->submission_chunk = 1;
    snd.shm->buffer = static_cast<std::uint8_t*>(Hunk_AllocName(kSimulatedBufferBytes, "shmbuf"));
}

}  // namespace

void S_SoundInit(int heap_bytes) {
    Con_Write("\nSound Initialization\n");
    // Leaving here means no commands, no variables and no name table, so S_FindName returns null
    // from then on.
    if (Com_FindArg("-nosound")) return;
    if (Com_FindArg("-simsound")) snd.simulated = true;

    Cmd_AddCommand("play", Play_f);
    Cmd_AddCommand("play2", Play2_f);
    Cmd_AddCommand("playvol", PlayVol_f);
    Cmd_AddCommand("stopsound", StopSound_f);
    Cmd_AddCommand("soundlist", SoundList_f);
    Cmd_AddCommand("soundinfo", SoundInfo_f);
    for (cvar_rec* v :
         {&s_nosound, &s_volume, &s_precache, &loadas8bit, &bgmvolume, &bgmbuffer, &ambient_level,
          &ambient_fade, &snd_noextraupdate, &snd_show, &_snd_mixahead, &smodname, &smodvolume})
        Cvar_RegisterVariable(v);
    Music_Init();

    if (heap_bytes < kLowMemory) {
        Cvar_Set("loadas8bit", "1");
        Con_Write("loading all sounds as 8bit\n");
    }

    snd.initialized = true;
    // A failed open does not end start-up: the table below is still made and names can be looked
    // up, but S_CacheSoundName and S_PlaySoundAt do nothing while `started` is false.
    snd.started = snd.simulated ? true : SNDDMA_Open() != 0;

    S_BuildVolumeTable();
    // Must exist before the ambient sounds are cached below, since S_FindName returns null without
    // it.
    priv.known = Hunk_AllocArray<sfx_t>(kMaxSfx, "sfx_t");
    priv.num_known = 0;

    if (snd.simulated) SetupSimulatedOutput();
    if (snd.shm) Con_Write("Sound sampling rate: %i\n", snd.shm->speed);

    if (snd.started && s_nosound.value == 0) {
        for (int i = 0; i < 2; i++) priv.ambient[i] = S_CacheSoundName(kAmbientNames[i]);
    }
    if (snd.started) S_HaltAllSounds(true);
}

void S_CloseOutput() {
    if (!snd.started) return;
    // `started` is still true here and is cleared before the device is closed, so a second call
    // returns at the top.
    Music_Shutdown();
    if (snd.shm) snd.shm->game_alive = 0;
    snd.shm = nullptr;
    snd.started = false;
    if (!snd.simulated) SNDDMA_Close();
}

// Compares names exactly, one by one, and appends a new entry when none matches. Entries are not
// moved or removed, so callers may hold on to the pointer. Null and overlong names are fatal even
// when there is no table.
sfx_t* S_FindName(const char* name) {
    if (!name) Sys_Fatal("S_FindName: NULL\n");
    if (std::strlen(name) > static_cast<std::size_t>(kMaxSfxNameLength))
        Sys_Fatal("Sound name too long: %s", name);
    if (!priv.known) return nullptr;  // sound never started ("-nosound")
    for (int i = 0; i < priv.num_known; i++)
        if (std::strcmp(priv.known[i].name, name) == 0) return &priv.known[i];
    if (priv.num_known == kMaxSfx) Sys_Fatal("S_FindName: out of sfx_t");
    sfx_t* sfx = &priv.known[priv.num_known++];
    Com_StrCopyTo(sfx->name, name);
    return sfx;
}

int S_NumSfx() {
    return priv.num_known;
}

sfx_t* S_CacheSoundName(const char* name) {
    if (!snd.started || s_nosound.value != 0) return nullptr;
    sfx_t* sfx = S_FindName(name);
    // With `precache` off only the name is entered, and the samples are loaded when the sound
    // first starts.
    if (sfx && s_precache.value != 0) S_LoadSample(sfx);
    return sfx;
}

void S_KeepSound(const char* name) {
    if (!snd.started) return;
    sfx_t* sfx = S_FindName(name);
    // This marks data that is already cached as in use; it does not load a sound that is missing
    // from the cache.
    if (sfx) Cache_Touch(&sfx->cache);
}

// Sets both ear volumes from distance and direction. With attenuation 1, a sound 750 units away
// exactly to the right has dist 0.5 and dot 1, so master volume 255 gives right 255 x 0.5 x 2 =
// 255 and left 0. Beyond the audible range 1 - dist is negative and ClampedVolume makes it 0.
void S_SpatializeChannel(sound_channel* ch) {
    if (ChannelIsView(*ch)) {
        ch->left_volume = ch->right_volume = ch->master_volume;
        return;
    }
    const Vec3& origin = ch->origin;
    Vec3 direction = origin - priv.listener_origin;
    const float length = Math_Length(direction);
    // At the listener's own position the direction stays zero, which avoids dividing by zero and
    // gives both ears the same volume.
    if (length > 0) direction = direction / length;
    float dist = length * ch->distance_factor;
    // An obstructed path counts as twice the distance, so a sound at dist 0.5 falls silent.
    if (sound_block.value != 0 && View_TraceWorld(origin, priv.listener_origin, nullptr, nullptr) != 1.0f)
        dist *= 2;
    const float dot = Dot(priv.listener_right, direction);
    float rscale = 1.0f, lscale = 1.0f;
    if (snd.shm && snd.shm->channels != 1) {
        rscale = 1.0f + dot;
        lscale = 1.0f - dot;
    }
    ch->right_volume = ClampedVolume(static_cast<float>(ch->master_volume) * ((1.0f - dist) * rscale));
    ch->left_volume = ClampedVolume(static_cast<float>(ch->master_volume) * ((1.0f - dist) * lscale));
}

void S_PlaySoundAt(int entity, int entity_channel, sfx_t* sfx, const Vec3& origin, float vol,
                   float attenuation) {
    if (!snd.started || !sfx || s_nosound.value != 0) return;
    sound_channel* target = ChooseChannel(entity, entity_channel);
    if (!target) return;
    *target = {};
    target->origin = origin;
    target->distance_factor = attenuation / kAttenuationScale;
    target->master_volume = ClampedVolume(vol * 255);
    target->entity = entity;
    target->entity_channel = entity_channel;
    S_SpatializeChannel(target);
    // `sfx` is still null at this point, so returning here or after a failed load leaves the
    // channel free.
    if (!target->left_volume && !target->right_volume) return;

    sample_cache* sc = S_LoadSample(sfx);
    if (!sc) return;
    target->sfx = sfx;
    target->position = 0;
    target->end = snd.painted_time + sc->length;

    // the same sound started twice in one frame would phase: offset the newcomer a little
    for (int i = kAmbientChannels; i < kFirstStaticChannel; i++) {
        sound_channel& other = snd.channels[i];
        // Position 0 means the other copy has not been mixed yet, so both would begin on the same
        // sample.
        if (&other == target || other.sfx != sfx || other.position != 0) continue;
        const int spread = static_cast<int>(static_cast<float>(snd.shm->speed) * kStartJitterSeconds);
        int skip = spread > 0 ? std::rand() % spread : 0;
        // The skip stays inside the sample, so at least its last value is left to play. Moving the
        // end back by the same amount keeps end and position in step.
        if (skip >= sc->length) skip = sc->length > 0 ? sc->length - 1 : 0;
        target->position += skip;
        target->end -= skip;
        break;
    }
}

void S_LocalSound(const char* name) {
    if (s_nosound.value != 0 || !snd.started) return;
    sfx_t* sfx = S_CacheSoundName(name);
    if (!sfx) {
        Con_Write("S_LocalSound: can't cache %s\n", name);
        return;
    }
    // The origin is not used for volume, because sounds of the listener's own entity play at full
    // volume in both ears. Channel -1 lets it replace another sound of that entity.
    S_PlaySoundAt(Listener().entity, -1, sfx, Vec3{}, 1.0f, 1.0f);
}

void S_AddStaticSound(sfx_t* sfx, const Vec3& origin, float vol, float attenuation) {
    if (!sfx) return;
    if (snd.total_channels == kMaxChannels) {
        Con_Write("total_channels == MAX_CHANNELS\n");
        return;
    }
    sound_channel* ss = &snd.channels[snd.total_channels++];
    *ss = {};
    sample_cache* sc = S_LoadSample(sfx);
    if (!sc) return;
    // A static channel has to loop, since nothing starts it again once it has run out.
    if (sc->loop_start == -1) {
        Con_Write("Sound %s not looped\n", sfx->name);
        return;
    }
    ss->sfx = sfx;
    ss->origin = origin;
    ss->master_volume = ClampedVolume(vol);
    // The attenuation arrives multiplied by 64, so 64 here fades over the same 1500 units as 1
    // does in S_PlaySoundAt.
    ss->distance_factor = (attenuation / kStaticAttenuationDivisor) / kAttenuationScale;
    ss->end = snd.painted_time + sc->length;
    S_SpatializeChannel(ss);
}

void S_HaltEntitySound(int entity, int entity_channel) {
    for (int i = 0; i < kFirstStaticChannel; i++) {
        sound_channel& ch = snd.channels[i];
        // Both numbers must match exactly; -1 is not a wildcard here. Static channels are not
        // searched.
        if (ch.entity == entity && ch.entity_channel == entity_channel) {
            ch.end = 0;
            ch.sfx = nullptr;
            return;
        }
    }
}

void S_HaltAllSounds(bool clear_buffer) {
    Music_Stop();
    // Lowering the count gives up all static sounds, so they have to be added again afterwards.
    snd.total_channels = kFirstStaticChannel;
    for (sound_channel& channel : snd.channels) channel = {};
    // Sound mixed ahead is already in the output buffer and would still be heard without this.
    if (clear_buffer) S_ClearBuffer();
}

void S_ClearBuffer() {
    if (!snd.started || !snd.shm) return;
    // 8-bit output is unsigned with its midpoint at 0x80, while 16-bit output is signed and silent
    // at 0.
    const int fill = snd.shm->sample_bits == 8 ? 0x80 : 0;
    const int bytes = snd.shm->samples * snd.shm->sample_bits / 8;
    if (snd.simulated || !SNDDMA_DirectActive()) {
        if (snd.shm->buffer) std::memset(snd.shm->buffer, fill, static_cast<std::size_t>(bytes));
        return;
    }
    std::uint8_t* buffer = nullptr;
    switch (SNDDMA_LockBuffer(&buffer)) {
        case SndLockResult::Ok:
            std::memset(buffer, fill, static_cast<std::size_t>(bytes));
            SNDDMA_UnlockBuffer();
            return;
        case SndLockResult::Lost:
            Con_Write("S_ClearBuffer: DS: couldn't restore buffer\n");
            break;
        case SndLockResult::Failed:
            Con_Write("S_ClearBuffer: DS::Lock Sound Buffer Failed\n");
            break;
    }
    // Reached only when the lock failed. The output is closed and `snd.shm` is null when this
    // returns, so callers must check it again.
    S_CloseOutput();
}

void S_FrameUpdate(const Vec3& origin, const Vec3& forward, const Vec3& right, const Vec3& up) {
    if (!snd.started || snd.blocked > 0) return;
    // Stored before anything else, because the ambient leaf lookup and every spatialisation below
    // read the listener from `priv`.
    priv.listener_origin = origin;
    priv.listener_forward = forward;
    priv.listener_right = right;
    priv.listener_up = up;
    UpdateAmbientSounds();
    for (int i = kAmbientChannels; i < kFirstStaticChannel; i++)
        if (snd.channels[i].sfx) S_SpatializeChannel(&snd.channels[i]);
    CombineStaticChannels();
    if (snd_show.value != 0) {
        int audible = 0;
        // Counted after merging, so a group of combined static sounds shows up as one.
        for (int i = 0; i < snd.total_channels; i++) {
            const sound_channel& ch = snd.channels[i];
            if (ch.sfx && (ch.left_volume || ch.right_volume)) audible++;
        }
        Con_Write("----(%i)----\n", audible);
    }
    MixStep();
}

void S_MixExtra() {
    // Input is polled before the checks, so it is read even when no mix follows.
    if (sound_hooks.poll_input) sound_hooks.poll_input();
    if ((sound_hooks.capturing && sound_hooks.capturing()) || snd_noextraupdate.value != 0) return;
    MixStep();
}

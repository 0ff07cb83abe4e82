// The particle-effect builtins: each slot hands the effect's origin, parameter 0, to one
// emitter and sets no result.
#include "server/pr_builtins_fx.h"

#include "render/render.h"
#include "server/vm/builtins.h"

namespace {

using point_emitter = void (*)(const Vec3&);

// The emitter is a template argument, so each effect gets a plain function of its own without
// parameters, the form that a builtin row holds. The emitter is fixed when the code is compiled,
// with no lookup by slot number during the call.
template <point_emitter Emit>
void PF_Effect() {
    Emit(PR_ParmVector(0));
}

// The builtin drops the particle that the emitter returns.
void Meteor2At(const Vec3& origin) {
    // PF_Effect accepts only functions that return nothing, and a function with another return
    // type does not convert to point_emitter. This wrapper gives the emitter the needed form, and
    // any other emitter that returns a value would need one too.
    R_FxMeteor2(origin);
}

// The rows fill slots 121 to 172 without a gap. Programs call an effect by its number, so moving a
// row to another slot changes what existing programs show. A new effect needs an emitter that
// takes just the origin, and a slot that no other table uses.
const builtin_row kEffectRows[] = {
    {121, "fx_impactflare", PF_Effect<R_FxImpactFlare>},
    {122, "fx_gunshotdust", PF_Effect<R_FxGunshotDust>},
    {123, "fx_explosionsmoke", PF_Effect<R_FxExplosionSmoke>},
    {124, "fx_electricflash", PF_Effect<R_FxElectricFlash>},
    {125, "fx_tarexplosion", PF_Effect<R_FxTarExplosion>},
    {126, "fx_sparkburst232", PF_Effect<R_FxSparkBurst232>},
    {127, "fx_smokeandsparks", PF_Effect<R_FxSmokeAndSparks>},
    {128, "fx_implosion", PF_Effect<R_FxImplosion>},
    {129, "fx_focusring", PF_Effect<R_FxFocusRing>},
    {130, "fx_focusflare", PF_Effect<R_FxFocusFlare>},
    {131, "fx_focusflicker", PF_Effect<R_FxFocusFlicker>},
    {132, "fx_focusburst", PF_Effect<R_FxFocusBurst>},
    {133, "fx_greysmokepuff", PF_Effect<R_FxGreySmokePuff>},
    {134, "fx_whitesmokepuff", PF_Effect<R_FxWhiteSmokePuff>},
    {135, "fx_redsmokepuff", PF_Effect<R_FxRedSmokePuff>},
    {136, "fx_cloudpuff", PF_Effect<R_FxCloudPuff>},
    {137, "fx_glowtopoint", PF_Effect<R_FxGlowToPoint>},
    {138, "fx_smallexplosion", PF_Effect<R_FxSmallExplosion>},
    {139, "fx_risingsmoke", PF_Effect<R_FxRisingSmoke>},
    {140, "fx_impactsmoke", PF_Effect<R_FxImpactSmoke>},
    {141, "fx_explosionsmall3", PF_Effect<R_FxExplosionSmall3>},
    {142, "fx_twotoneburst", PF_Effect<R_FxTwoToneBurst>},
    {143, "fx_fogbank", PF_Effect<R_FxFogBankAt>},
    {144, "fx_steam", PF_Effect<R_FxSteam>},
    {145, "fx_bigsmokecloud", PF_Effect<R_FxBigSmokeCloud>},
    {146, "fx_lavaburst", PF_Effect<R_FxLavaBurst>},
    {147, "fx_teleportflash", PF_Effect<R_FxTeleportFlash>},
    {148, "fx_missileflame", PF_Effect<R_FxMissileFlame>},
    {149, "fx_plasmaglow2", PF_Effect<R_FxPlasmaGlow2>},
    {150, "fx_snowflake", PF_Effect<R_FxSnowflake>},
    {151, "fx_raindrop", PF_Effect<R_FxRaindrop>},
    {152, "fx_meteor", PF_Effect<R_FxMeteor>},
    {153, "fx_meteor2", PF_Effect<Meteor2At>},
    {154, "fx_pinkpuff", PF_Effect<R_FxPinkPuff>},
    {155, "fx_fogpuff", PF_Effect<R_FxFogPuff>},
    {156, "fx_greenglow", PF_Effect<R_FxGreenGlow>},
    {157, "fx_bluespark", PF_Effect<R_FxBlueSpark>},
    {158, "fx_greenglow2", PF_Effect<R_FxGreenGlow2>},
    {159, "fx_bluespark2", PF_Effect<R_FxBlueSpark2>},
    {160, "fx_twinkle", PF_Effect<R_FxTwinkle>},
    {161, "fx_bubble", PF_Effect<R_FxBubble>},
    {162, "fx_bloodbubble", PF_Effect<R_FxBloodBubble>},
    {163, "fx_alienexplosion", PF_Effect<R_FxAlienExplosion>},
    {164, "fx_splash", PF_Effect<R_FxSplash>},
    {165, "fx_marker", PF_Effect<R_FxMarker>},
    {166, "spark_burst128", PF_Effect<R_SparkBurst128>},
    {167, "spark_burst3", PF_Effect<R_SparkBurst3>},
    {168, "spark_burst12", PF_Effect<R_SparkBurst12>},
    {169, "spark_bigburst", PF_Effect<R_SparkBigBurst>},
    {170, "spark_burst256", PF_Effect<R_SparkBurst256>},
    {171, "spark_single", PF_Effect<R_SparkSingle>},
    {172, "spark_smoke16", PF_Effect<R_SparkSmoke16>},
};

}  // namespace

// Enters the whole table in one call and starts no effect by itself; an emitter runs only when a
// program calls its slot.
void PR_RegisterEffectBuiltins() {
    PR_RegisterBuiltins(kEffectRows);
}

// The engine command table: the old engine's script commands that make and
// change scene nodes, materials and polygons, textures, fog, wind, drawing
// tolerances, and a few listings. Each command reads its arguments and calls
// one entry of the API table; an empty entry is counted by name and the
// command goes on. A word the table does not know counts one miss.
//
// Matching: a name matches a word that begins with it, unless it is marked
// exact (x) or asks for a number of tokens (the command word included); the
// order of the tests matters, longer names come before the names they begin
// with.

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "draxel/qclass/node.h"
#include "draxel/qclass/small_nodes.h"
#include "draxel/qerror/qerr.h"
#include "draxel/qinterp/engine_api.h"
#include "draxel/qinterp/globals.h"
#include "draxel/qinterp/interp.h"
#include "draxel/qinterp/scroll.h"
#include "draxel/qmodel/model.h"
#include "draxel/qreader/key_observer.h"
#include "draxel/qutil/compat.h"
#include "draxel/switches/switches.h"

namespace qint {

// The table of shared values is built on the first call and is the same object for every later
// caller. What one command stores in it, such as the model a texture command works on, is still
// there when the next command runs.
InterpGlobals& interp_globals() {
    static InterpGlobals globals;
    return globals;
}

// The message is formatted into a fixed buffer, so text beyond 1023 characters is cut off and the
// result still ends in a zero byte. The callers in this table pass constants for line, such as 428
// or 1246. Those numbers belong to the message and do not follow the position of the call here.
void report(std::int32_t line, const char* format, ...) {
    char buffer[1024];
    va_list args;
    va_start(args, format);
    std::vsnprintf(buffer, sizeof buffer, format, args);
    va_end(args);
    qerr::report(512, "C:\\morvane\\DraxelKorv3\\qInterp\\qinterp_parse.cpp", line, buffer);
}

// Formats here and hands the engine one finished string, so the engine's print entry never sees
// the format or its arguments. The limit is the same as in report: 1023 characters, the rest is
// dropped.
void engine_print(const char* format, ...) {
    char buffer[1024];
    va_list args;
    va_start(args, format);
    std::vsnprintf(buffer, sizeof buffer, format, args);
    va_end(args);
    call_engine("engine().print", engine().print, static_cast<const char*>(buffer));
}

namespace {

// Polygon record offsets.
constexpr std::size_t kFlags = 1;
// The offsets must fit the layout the engine entries expect, because the whole record is passed to
// some of them. The packed colour takes bytes 2 and 3, and the three colour floats take bytes 4 to
// 15.
constexpr std::size_t kPacked = 2;
constexpr std::size_t kColour = 4;
constexpr std::size_t kVertexCount = 40;
// The arrays are sized for ten points and end exactly where the next field starts. Ten vertices of
// 12 bytes run from 44 to 164, which is kUvCount, and ten coordinate pairs of 8 bytes run from 168
// to 248, which is kExtraCount. Raising kPolygonPoints alone would make the points run over those
// counts.
constexpr std::size_t kVertices = 44;
constexpr std::size_t kUvCount = 164;
constexpr std::size_t kUvs = 168;
constexpr std::size_t kExtraCount = 248;
constexpr std::size_t kArrayA = 252;
constexpr std::size_t kArrayB = 372;
constexpr std::size_t kMaterial = 452;
constexpr std::size_t kValueA = 456;
constexpr std::size_t kValueB = 460;
// Eight bytes lie between this offset and kTexture. polygon_end passes the address of this area to
// two entries, the first one before the polygon is added and the second one as part of adding it.
constexpr std::size_t kPrepared = 464;
constexpr std::size_t kTexture = 472;
constexpr std::size_t kModel = 480;
constexpr std::int32_t kPolygonPoints = 10;

// Pi divided by 180, used by d() to turn degrees into radians: 90 becomes about 1.5708.
constexpr double kDegrees = 0.01745329251994;
constexpr char kNullName[] = "NULL";

// Runs one command word. The object holds only references and the word's pointer, so the word must
// outlive it; whatever has to last from one command to the next lives in the interpreter or in the
// shared globals. The argument readers take tokens in the order they are called. Where a command
// needs several, they go into locals first, because C++ does not fix the order in which function
// arguments are evaluated.
class Command {
public:
    Command(Interp& interp, const char* word) : in(interp), w(word), api(engine()), g(interp_globals()) {}

    // Returns true when the word was recognised, even if the command then failed and printed an
    // error. False means only that no test matched, and run_engine_command counts that as a miss.
    bool run();

private:
    Interp& in;
    const char* w;
    EngineApi& api;
    InterpGlobals& g;

    Node* node() const { return static_cast<Node*>(in.current_node); }
    static const char* name_of(const Node* n) { return n != nullptr ? n->name : kNullName; }
    // Each name tested is told to the key observer, so a tool can learn the
    // table's words by running unknown ones through it.
    bool p(const char* name) const {
        // The observer is told before the comparison, so it hears names that do not match as well.
        // It hears only the names that are reached: the first letter picks the group, and the
        // first match ends the search.
        qrdr::tell_key_observer(name, &in);
        // The comparison covers the length of the table's name, so extra letters at the end of the
        // word do not matter but missing ones do. "CameraSetRotate" matches "CameraSetRot", while
        // "CameraSet" does not.
        return std::strncmp(w, name, std::strlen(name)) == 0;
    }
    bool x(const char* name) const {
        qrdr::tell_key_observer(name, &in);
        return std::strcmp(w, name) == 0;
    }
    // In a condition this test stands after the name test, so the key observer still hears the
    // name when the number of tokens is wrong. A command with the wrong number is then treated
    // like an unknown word, without an error of its own.
    bool n(std::uint32_t tokens) const { return in.argc == tokens; }

    const char* t() { return next_text(in); }
    // Differs from the old game: a missing name reached entries that cannot take none; the command now says
    // so and does nothing.
    const char* need_text() {
        // The error is printed here, so a caller that gets null just stops and still reports the
        // command as handled. That way a missing name gives one message and no miss.
        const char* text = next_text(in);
        if (text == nullptr) print_error(in, "%s Failed: a name is needed", w);
        return text;
    }
    // A missing argument gives a default and no error: off for b(), and zero for f(), i() and d().
    int b() { return next_bool(in, false) ? 1 : 0; }
    float f() { return next_float(in, 0.0f); }
    int i() { return next_int(in, 0); }
    float d() { return compat::fmul_f32(next_float(in, 0.0f), kDegrees); }

    // Differs from the old game: the light, fog and level-of-detail setters took no current node or one of
    // another class and wrote into whatever record was there; they now need a node of their class.
    bool need_node(std::uint32_t node_class) {
        // The missing node is reported here, before check_keyword is given the node. The second
        // argument to check_keyword is 0 for every command that comes this way, while direct
        // callers pass the number of values they are about to read, such as 3 for
        // WindowAddClearPolygonVertex.
        if (node() == nullptr) {
            print_error(in, "%s Failed: no current node", w);
            return false;
        }
        return check_keyword(in, 0, node_class, node());
    }

    // The number picks the engine list to search. The commands use 6 for nodes in general, the
    // list CountUsedNodes calls the used list, and 14, 13 and 9 where a camera's window, a
    // camera's world or a world's light is named.
    Node* find(int list, const char* name) { return call_engine("e.find_node", api.find_node, list, name); }

    // Makes a node with the entry, makes it current and names it.
    bool create(Node* (*entry)(), const char* skip) {
        // The name is read before anything is made, so a command without one creates no node and
        // leaves the current node as it was. The result is always true, which lets a group return
        // this call directly. The skip text is the name under which an empty entry is counted.
        const char* name = need_text();
        if (name == nullptr) return true;
        Node* made = call_engine(skip, entry);
        in.current_node = made;
        call_engine("engine().set_name", api.set_name, made, name);
        return true;
    }

    // The current node's model, as the Object3D model commands see it.
    Model* current_model() {
        // The answer lives in the globals and is handed to the entry by address, so it keeps its
        // earlier value if the entry writes nothing. With the fixes switch on it is cleared first
        // when there is no current node, so a model from an earlier command is not returned for a
        // node that is not there.
        if (node() == nullptr && korv3::fixes_switch()) g.model_answer = nullptr;
        call_engine("engine().get_model", api.get_model, node(), &g.model_answer);
        return g.model_answer;
    }

    unsigned char* record() { return in.polygon.get(); }
    template <typename T>
    T get(std::size_t at) {
        // The record is a plain byte array, so fields are copied in and out with memcpy and never
        // read through a cast pointer. T must be trivially copyable, and the caller has to keep
        // the offset plus the size of T inside kPolygonRecordSize.
        T v{};
        std::memcpy(&v, record() + at, sizeof v);
        return v;
    }
    template <typename T>
    void put(std::size_t at, T v) {
        // The width written is the size of T, which is why callers name the type:
        // put<std::int32_t> writes four bytes and put<std::uint16_t> two. A wider type would spill
        // into the next field.
        std::memcpy(record() + at, &v, sizeof v);
    }

    bool group_a();
    bool group_c();
    bool group_d();
    bool group_f();
    bool group_g();
    bool group_l();
    bool group_m();
    bool group_n();
    bool group_o();
    bool group_p();
    bool group_s();
    bool group_w();

    void get_translate(int (*entry)(Node*, float*, float*, float*), const char* skip);
    void cycle_set_on();
    void free_node();
    void model_new();
    void polygon_point(std::size_t count_at, std::size_t array_at, int values);
    void polygon_end();
    void set_clip_end(bool near_end);
    void set_fog_range_end(bool near_end);
    void scroll(bool always);
};

bool Command::run() {
    // The record is made on the first command and starts zeroed. It stays with the interpreter
    // afterwards, because one polygon is built up over several commands. Making it before the
    // switch means record() is never null inside a group.
    if (in.polygon == nullptr) in.polygon = std::make_unique<unsigned char[]>(kPolygonRecordSize);
    // The first letter picks the group, so a new command must be added to the group of its own
    // first letter or it is never tested. Letters without a case are unknown words.
    switch (w[0]) {
        case 'A':
            return group_a();
        case 'C':
            return group_c();
        case 'D':
            return group_d();
        case 'E':
            if (p("Echo")) {
                echo_line(in);
                return true;
            }
            return false;
        case 'e':
            if (p("echo")) {
                echo_line(in);
                return true;
            }
            return false;
        case 'F':
            return group_f();
        case 'G':
            return group_g();
        case 'I':
            // Any word with this first letter ends here, so it is neither counted as a miss nor
            // told to the key observer.
            return true;  // accepted, nothing happens
        case 'L':
            return group_l();
        case 'M':
            return group_m();
        case 'm':
            return false;  // selects the M group, whose names all begin with a capital
        case 'N':
            return group_n();
        case 'O':
            return group_o();
        case 'P':
            return group_p();
        case 'R':
            if (p("RdrAddPath")) {
                if (const char* path = need_text()) call_engine("e.rdr_add_path", api.rdr_add_path, path);
                return true;
            }
            if (p("RdrSetPath")) {
                if (const char* path = need_text()) call_engine("e.rdr_set_path", api.rdr_set_path, path);
                return true;
            }
            return false;
        case 'S':
            return group_s();
        case 'T':
            if (p("TextureAdd")) {
                if (const char* name = need_text())
                    call_engine("engine().texture_add", api.texture_add, name);
                return true;
            }
            return false;
        case 'V':
            if (p("Verbose")) return true;
            if (x("VideoSetDither")) {
                call_engine("e.video_dither", api.video_dither, b());
                return true;
            }
            if (x("VideoSetWireFrame")) {
                call_engine("e.video_wireframe", api.video_wireframe, b());
                return true;
            }
            return false;
        case 'W':
            return group_w();
        default:
            return false;
    }
}

bool Command::group_a() {
    if (p("AddChild")) {
        const char* name = need_text();
        if (name == nullptr) return true;
        // The search runs before the check of the current node, but its result is used only after
        // it. When both are missing, the message about the current node is the one printed.
        Node* found = find(6, name);
        if (node() == nullptr)
            print_error(in, "%s %s FAILED because current node is NULL", w, name);
        else if (found == nullptr)
            print_error(in, "%s %s FAILED because node [%s] wasn't found", w, name, name);
        else
            call_engine("e.add_child", api.add_child, node(), found);
        return true;
    }
    if (p("AddClutterTemplates")) return true;
    if (p("AddEnhancerImage")) {
        if (const char* name = need_text()) call_engine("engine().texture_add", api.texture_add, name);
        return true;
    }
    if (p("AnimSetQBDFile")) {
        if (const char* name = need_text()) call_engine("e.anim_set_qbd_path", api.anim_set_qbd_path, name);
        return true;
    }
    if (p("AnimSetDebugFrame")) {
        call_engine("e.anim_debug_frame", api.anim_debug_frame);
        return true;
    }
    return false;
}

// Shared by the camera and object commands, which differ only in the entry passed in. Without a
// current node it prints nothing. The coordinates start at zero, so an entry that writes nothing
// prints as ( 0.00 0.00 0.00 ).
void Command::get_translate(int (*entry)(Node*, float*, float*, float*), const char* skip) {
    if (node() == nullptr) return;
    float xyz[3] = {};
    call_engine(skip, entry, node(), &xyz[0], &xyz[1], &xyz[2]);
    print(in, "%s --> ( %.2f %.2f %.2f )", node()->name, static_cast<double>(xyz[0]),
          static_cast<double>(xyz[1]), static_cast<double>(xyz[2]));
}

void Command::set_clip_end(bool near_end) {
    // The engine sets both ends at once, so the present pair is read, one end is replaced and both
    // are written back. With a pair of 1 and 5000, CameraSetNearClip 2 writes 2 and 5000, and
    // CameraSetFarClip 800 writes 1 and 800.
    float clip[2] = {};
    call_engine("e.camera_get_clip", api.camera_get_clip, node(), &clip[0], &clip[1]);
    clip[near_end ? 0 : 1] = f();
    call_engine("e.camera_set_clip", api.camera_set_clip, node(), clip[0], clip[1]);
}

void Command::cycle_set_on() {
    const int value = i();
    if (node() == nullptr) {
        report(428, "No current node to enable cycle textures.  Take note of preceding \"FindNode\" Error");
        // With the fixes switch on, the remembered model is dropped here, so the CycleTexture
        // commands that follow do not change the model of an earlier node. With it off, they keep
        // working on that earlier model.
        if (korv3::fixes_switch()) g.cycle_model = nullptr;
        return;
    }
    call_engine("e.get_model", api.get_model, node(), &g.model_answer);
    // This is the model that the looping, map and speed commands use later, so CycleTextureSetOn
    // has to come before them. It stays chosen when the current node changes, and a few Object3D
    // commands replace it too, such as Object3DSetFacade.
    g.cycle_model = g.model_answer;
    if (g.cycle_model == nullptr) report(438, "ERROR no GFX data for cycled texture (%s)", node()->name);
    // A result other than 0 means failure. The call is made even after the report above, so a node
    // without a model can produce two reports.
    if (call_engine("e.cycle_set_on", api.cycle_set_on, g.cycle_model, value) != 0)
        report(444, "Node (%s) has no graphics data for cycled texture\n", node()->name);
}

bool Command::group_c() {
    // The angles go to the engine as they are read, while CameraSetFOV and Object3DRotate turn
    // degrees into radians first.
    if (p("CameraSetRot")) {
        const float a = f(), b2 = f(), c = f();
        call_engine("e.camera_set_rotate", api.camera_set_rotate, node(), a, b2, c);
        return true;
    }
    if (x("CameraGetTranslate")) {
        get_translate(api.camera_get_translate, "e.camera_get_translate");
        return true;
    }
    if (p("CameraSetActive")) {
        call_engine("e.camera_set_active", api.camera_set_active, node(), b());
        return true;
    }
    if (p("CameraSetDynamicLOD")) {
        // The setting is not tied to the current node: the first argument is a fixed 1, and the
        // number from the script is the second.
        call_engine("e.camera_set_dynamic_lod", api.camera_set_dynamic_lod, 1, f());
        return true;
    }
    if (p("CameraSetFOV")) {
        const float h = d(), v = d();
        call_engine("e.camera_set_fov", api.camera_set_fov, node(), h, v);
        return true;
    }
    // Must stay ahead of CameraSetHorizon, which is a beginning of this name and would otherwise
    // take the command and call the wrong entry.
    if (p("CameraSetHorizonXZ")) {
        if (const char* name = need_text())
            call_engine("e.camera_set_horizon_xz", api.camera_set_horizon_xz, node(), find(6, name));
        return true;
    }
    if (p("CameraSetHorizon")) {
        if (const char* name = need_text())
            call_engine("e.camera_set_horizon", api.camera_set_horizon, node(), find(6, name));
        return true;
    }
    if (p("CameraSetLODMultiplier")) {
        call_engine("e.camera_set_lod_multiplier", api.camera_set_lod_multiplier, node(), f());
        return true;
    }
    if (p("CameraSetNearFarClip")) {
        const float a = f(), b2 = f();
        call_engine("e.camera_set_clip", api.camera_set_clip, node(), a, b2);
        return true;
    }
    if (x("CameraSetNearClip")) {
        set_clip_end(true);
        return true;
    }
    if (x("CameraSetFarClip")) {
        set_clip_end(false);
        return true;
    }
    if (p("CameraSetObjectHSETest")) {
        call_engine("e.camera_set_object_hse_test", api.camera_set_object_hse_test, b());
        return true;
    }
    if (p("CameraSetWindow")) {
        if (const char* name = need_text())
            call_engine("e.camera_set_window", api.camera_set_window, node(), find(14, name));
        return true;
    }
    if (p("CameraSetWorld")) {
        if (const char* name = need_text())
            call_engine("e.camera_set_world", api.camera_set_world, node(), find(13, name));
        return true;
    }
    if (p("CameraSetTrans")) {
        const float a = f(), b2 = f(), c = f();
        call_engine("e.camera_set_translate", api.camera_set_translate, node(), a, b2, c);
        return true;
    }
    // The name is cut short, so any ending after "CountCameraNod" is accepted. List 8 is the one
    // counted here, and list 6 in CountUsedNodes.
    if (p("CountCameraNod")) {
        print(in, "# of nodes in camera list = %d\n", call_engine("e.list_count", api.list_count, 8));
        return true;
    }
    if (p("CountUsedNodes")) {
        print(in, "# of nodes in used list = %d\n", call_engine("e.list_count", api.list_count, 6));
        return true;
    }
    // Works on the remembered model and not on the current node, as do the map and speed commands
    // below.
    if (p("CycleTextureSetLooping")) {
        call_engine("e.cycle_set_looping", api.cycle_set_looping, g.cycle_model, b());
        return true;
    }
    if (p("CycleTextureSetMap")) {
        if (const char* name = need_text()) {
            // texture_add returns the texture for the name, and that is what the cycle entry
            // takes. A script therefore does not have to add the texture with a command of its own
            // first.
            Texture* slot = call_engine("engine().texture_add", api.texture_add, name);
            call_engine("e.cycle_set_map", api.cycle_set_map, g.cycle_model, slot);
        }
        return true;
    }
    if (p("CycleTextureSetOn")) {
        cycle_set_on();
        return true;
    }
    if (p("CycleTextureSetSpeed")) {
        call_engine("e.cycle_set_speed", api.cycle_set_speed, g.cycle_model, f());
        return true;
    }
    if (p("ClearScreenBuffer")) {
        call_engine("e.clear_screen_buffer", api.clear_screen_buffer, b());
        return true;
    }
    return false;
}

bool Command::group_d() {
    if (p("DeleteChild")) {
        const char* name = need_text();
        if (name == nullptr) return true;
        Node* child =
            node() != nullptr ? call_engine("e.find_in_tree", api.find_in_tree, node(), name) : nullptr;
        if (node() != nullptr && child != nullptr)
            call_engine("e.delete_child", api.delete_child, node(), child);
        else
            report(474, "interp: DeleteChild (%s, %s) --> NULL NODE", name_of(node()), name);
        return true;
    }
    if (p("DeleteFile")) {
        // The entry refuses a missing name itself (and says so).
        call_engine("e.delete_file", api.delete_file, t());
        return true;
    }
    if (p("DeleteTree")) {
        const char* name = need_text();
        if (name == nullptr) return true;
        if (Node* found = find(6, name))
            call_engine("e.delete_tree", api.delete_tree, found);
        else
            report(498, "interp: DeleteTree (%s) --> NULL NODE", name);
        return true;
    }
    // The exact match matters because the four names below begin with this one. With a prefix
    // match, "DirectedLightFluctuatePeriod 5" would have two tokens, match here and switch the
    // effect on or off.
    if (x("DirectedLightFluctuate") && n(2)) {
        call_engine("e.clouds_on", api.clouds_on, b());
        return true;
    }
    if (x("DirectedLightFluctuatePeriod") && n(2)) {
        call_engine("e.clouds_period", api.clouds_period, f());
        return true;
    }
    if (x("DirectedLightFluctuateWavelength") && n(2)) {
        call_engine("e.clouds_wavelength", api.clouds_wavelength, f());
        return true;
    }
    if (x("DirectedLightFluctuateBaseAndAmp") && n(3)) {
        const float base = f(), amplitude = f();
        call_engine("e.clouds_level", api.clouds_level, base, amplitude);
        return true;
    }
    if (x("DirectedLightFluctuateHeading") && n(2)) {
        // The heading is given in degrees and converted, while the period, wavelength and level
        // values pass through unchanged.
        call_engine("e.clouds_heading", api.clouds_heading, d());
        return true;
    }
    if (p("DisplayOrigin")) {
        const int a = i(), b2 = i();
        call_engine("e.display_origin", api.display_origin, node(), a, b2);
        return true;
    }
    if (p("DisplayResolution")) {
        const int a = i(), b2 = i();
        call_engine("e.display_resolution", api.display_resolution, node(), a, b2);
        return true;
    }
    if (p("DisplaySetClearColor")) {
        const float r = f(), gg = f(), bb = f();
        call_engine("e.display_set_clear_color", api.display_set_clear_color, node(), r, gg, bb);
        return true;
    }
    if (p("DraxelReadQBDFile")) {
        const char* name = need_text();
        // The entry returns 0 on success, so any other value prints the failure with the file
        // name.
        if (name != nullptr && call_engine("e.read_qbd", api.read_qbd, name) != 0)
            print_error(in, "%s %s FAILED", w, name);
        return true;
    }
    if (p("DraxelWriteQBDFile")) {
        const char* name = need_text();
        if (name == nullptr) return true;
        // Both preparing calls come before the file is written and take no arguments. They are
        // skipped when the name is missing, so a failed command leaves no half-started write.
        call_engine("e.write_prepare_a", api.write_prepare_a);
        call_engine("e.write_prepare_b", api.write_prepare_b);
        call_engine("e.write_qbd", api.write_qbd, name);
        return true;
    }
    return false;
}

void Command::free_node() {
    const char* name = need_text();
    if (name == nullptr) return;
    Node* found = find(6, name);
    // An unknown name ends the command without a message, unlike FindNode, which reports it.
    if (found == nullptr) return;
    int result = 0;
    // The class decides which entry frees the node, because a world has an entry of its own. A
    // class without a case, a light for example, is not freed: its number is printed, and the
    // result of 1 adds the general error line as well.
    switch (found->class_type) {
        case qcls::kClassCamera:
        case qcls::kClassWindow:
        case qcls::kClassObject3d:
            result = call_engine("e.free_node", api.free_node, found);
            break;
        case qcls::kClassWorld:
            result = call_engine("e.free_world", api.free_world, found);
            break;
        default:
            engine_print("Unrecognized node class = %d\n", static_cast<int>(found->class_type));
            result = 1;
            break;
    }
    if (result != 0) engine_print("   Error freeing node %s\n", name);
}

bool Command::group_f() {
    if (p("FindNode")) {
        const char* name = need_text();
        if (name == nullptr) return true;
        // The current node is replaced even when the search fails. It is then null, so later
        // commands do not go on changing the node that was current before.
        in.current_node = find(6, name);
        if (in.current_node == nullptr) print_error(in, "FindNode %s: FAILED", name);
        return true;
    }
    if (p("FindSubNode")) {
        const char* name = need_text();
        if (name == nullptr) return true;
        // The search covers the tree under the current node and the result becomes current, so
        // repeated FindSubNode commands walk down step by step. After one failure the current node
        // is null, and further ones fail too until FindNode or a creating command sets it again.
        in.current_node =
            node() != nullptr ? call_engine("e.find_in_tree", api.find_in_tree, node(), name) : nullptr;
        if (in.current_node == nullptr) print_error(in, "FindSubNode %s: FAILED", name);
        return true;
    }
    if (p("FogLargeObjects")) return true;
    if (p("FreeNode")) {
        free_node();
        return true;
    }
    return false;
}

bool Command::group_g() {
    if (p("GetBFETolerance")) {
        print(in, "BFE Tolerance: %.7f",
              static_cast<double>(call_engine("e.get_bfe_tolerance", api.get_bfe_tolerance)));
        return true;
    }
    if (p("GlobalWindRandomMaxSpeed") && n(2)) {
        call_engine("e.wind_max_speed", api.wind_max_speed, f());
        return true;
    }
    if (p("GlobalWindRandomAccel") && n(2)) {
        call_engine("e.wind_accel", api.wind_accel, f());
        return true;
    }
    if (p("GlobalWindRandomAngVel") && n(2)) {
        // The only wind value given in degrees; it is converted to radians before the call.
        call_engine("e.wind_ang_vel", api.wind_ang_vel, d());
        return true;
    }
    // Four tokens are the command word and three speeds, as in "GlobalWindStaticVelocity 1 0 2".
    // The entry takes them as one array of three floats.
    if (p("GlobalWindStaticVelocity") && n(4)) {
        float xyz[3];
        xyz[0] = f();
        xyz[1] = f();
        xyz[2] = f();
        call_engine("e.wind_static_velocity", api.wind_static_velocity, static_cast<const float*>(xyz));
        return true;
    }
    return false;
}

bool Command::group_l() {
    if (p("LensFlareTexture")) {
        // The index stands before the name in the script, so it has to be read first.
        const int index = i();
        const char* name = need_text();
        if (name == nullptr) return true;
        Texture* slot = call_engine("engine().texture_add", api.texture_add, name);
        call_engine("e.lens_flare_texture", api.lens_flare_texture, index, slot);
        return true;
    }
    if (p("LightNew")) return create(api.light_create, "e.light_create");
    // Uses the same entry as NodeSetActive and Object3DSetActive and makes no check for a light,
    // so it acts on a current node of any class.
    if (p("LightSetActive")) {
        call_engine("e.set_active", api.set_active, node(), b());
        return true;
    }
    if (p("LightSetAmbient")) {
        // The value is read before the node is checked, here and in the light setters below that
        // take values. The arguments are used up even when the check refuses the command.
        const float v = f();
        if (need_node(qcls::kClassLight))
            call_engine("e.light_set_ambient", api.light_set_ambient, node(), v);
        return true;
    }
    if (p("LightSetColor")) {
        const float r = f(), gg = f(), bb = f();
        if (need_node(qcls::kClassLight))
            call_engine("e.light_set_color", api.light_set_color, node(), r, gg, bb);
        return true;
    }
    if (p("LightSetDiffuse")) {
        const float v = f();
        if (need_node(qcls::kClassLight))
            call_engine("e.light_set_diffuse", api.light_set_diffuse, node(), v);
        return true;
    }
    if (p("LightSetDirectedSource")) {
        if (need_node(qcls::kClassLight)) call_engine("e.light_set_directed", api.light_set_directed, node());
        return true;
    }
    if (p("LightSetDirectional")) {
        const int v = b();
        if (need_node(qcls::kClassLight))
            call_engine("e.light_set_directional", api.light_set_directional, node(), v);
        return true;
    }
    if (p("LightSetOrientation")) {
        const float a = d(), b2 = d(), c = d();
        if (need_node(qcls::kClassLight))
            call_engine("e.light_set_orientation", api.light_set_orientation, node(), a, b2, c);
        return true;
    }
    if (p("LightSetPointSource")) {
        if (need_node(qcls::kClassLight)) call_engine("e.light_set_point", api.light_set_point, node());
        return true;
    }
    if (p("LightSetRanges")) {
        const float a = f(), b2 = f();
        if (need_node(qcls::kClassLight))
            call_engine("e.light_set_ranges", api.light_set_ranges, node(), a, b2);
        return true;
    }
    // Each row pairs a name with a pointer to a member of the API table, so commands that take a
    // node and one switch share the loop below. The entry is looked up in the table when the
    // command runs.
    struct Flag {
        const char* name;
        int (*EngineApi::*entry)(Node*, int);
    };
    static const Flag kLightFlags[] = {{"LightSetSaturated", &EngineApi::light_set_saturated},
                                       {"LightSetStatic", &EngineApi::light_set_static},
                                       {"LightSetSubdivide", &EngineApi::light_set_subdivide}};
    for (const Flag& flag : kLightFlags) {
        if (!p(flag.name)) continue;
        const int v = b();
        // The rows share the label "fn", so empty entries of these commands are counted together
        // under that one name.
        if (need_node(qcls::kClassLight)) call_engine("fn", api.*flag.entry, node(), v);
        return true;
    }
    if (p("LightSetTranslate")) {
        const float a = f(), b2 = f(), c = f();
        if (need_node(qcls::kClassLight))
            call_engine("e.light_set_translate", api.light_set_translate, node(), a, b2, c);
        return true;
    }
    if (p("LoadSoils")) {
        if (const char* name = need_text()) call_engine("e.load_soils", api.load_soils, name);
        return true;
    }
    if (p("LODAddChild")) {
        const char* name = need_text();
        // The name is tested first, so a command without one prints only the error from need_text
        // and the node is not checked.
        if (name == nullptr || !need_node(qcls::kClassLod)) return true;
        Node* found = find(6, name);
        if (found == nullptr)
            print_error(in, "%s %s FAILED because node [%s] wasn't found", w, name, name);
        else
            call_engine("e.lod_add_child", api.lod_add_child, node(), found);
        return true;
    }
    if (p("LODSetRange")) {
        const float near_range = f(), far_range = f();
        // Differs from the old game: only a level-of-detail node's data takes the ranges (any class data was
        // written).
        if (node() != nullptr && node()->class_data != nullptr && node()->class_type == qcls::kClassLod) {
            auto* lod = static_cast<qcls::LodData*>(node()->class_data);
            // The bounds are stored as squares: ranges of 10 and 200 become 100 and 40000. Code
            // that reads these fields must compare them with squared distances. A current node of
            // another class is passed over without an error.
            lod->near_bound = compat::fmul_f32(near_range, near_range);
            lod->far_bound = compat::fmul_f32(far_range, far_range);
        }
        return true;
    }
    return false;
}

void Command::model_new() {
    const char* name = need_text();
    if (name == nullptr) return;
    // The kind is optional. Without it, or with a word that does not begin with "Facade", the
    // model is made with facade 0.
    const char* kind = t();
    Node* made = call_engine("e.object3d_create", api.object3d_create);
    in.current_node = made;
    call_engine("e.set_name", api.set_name, made, name);
    Model* model = call_engine("e.model_new", api.model_new);
    // The record remembers the model, and polygon_end adds each polygon to it. ModelNew therefore
    // has to come before the polygons, and they keep going to this model even if the current node
    // changes. Only the pointer is kept; the record does not own the model.
    put<Model*>(kModel, model);
    call_engine("e.set_model", api.set_model, made, model);
    const int facade = kind != nullptr && std::strncmp(kind, "Facade", 6) == 0 ? 1 : 0;
    // The same entry is used by Object3DSetFacade, which passes 1, and by Object3DSetPoints, which
    // passes 2.
    call_engine("e.model_set_facade", api.model_set_facade, model, facade);
}

// Differs from the old game: a polygon's 11th vertex or texture coordinate overwrote the record's later
// fields; it is refused and the count stays at 10.
void Command::polygon_point(std::size_t count_at, std::size_t array_at, int values) {
    // Adds one point to the array at array_at and raises the count at count_at. A vertex passes 3
    // values and a texture coordinate 2; the local array holds three, so values must not be
    // larger.
    float v[3] = {};
    for (int k = 0; k < values; ++k) v[k] = f();
    // The count is also the index of the next free slot, so it is checked before it is used. The
    // tenth point finds a count of 9 and is stored; the eleventh finds 10 and is refused.
    const std::int32_t count = get<std::int32_t>(count_at);
    if (count < 0 || count >= kPolygonPoints) {
        print_error(in, "%s Failed: a polygon has at most %d", w, kPolygonPoints);
        return;
    }
    // The slot is found from the count: with two vertices stored, the third goes to 44 + 2 * 3 * 4
    // = 68, and the third coordinate pair goes to 168 + 2 * 2 * 4 = 184.
    std::memcpy(record() + array_at + static_cast<std::size_t>(count) * values * sizeof(float), v,
                values * sizeof(float));
    put<std::int32_t>(count_at, count + 1);
}

// Hands the collected polygon to the engine. The material comes first, because it is worked out
// from the record and then passed on, and the prepare call must come before the add call that
// receives the same area. The counts are not reset here; ModelPolygonBegin does that for the next
// polygon.
void Command::polygon_end() {
    const int material =
        call_engine("e.polygon_material", api.polygon_material, static_cast<void*>(record()));
    put<std::int32_t>(kMaterial, material);
    call_engine("e.polygon_prepare", api.polygon_prepare, static_cast<void*>(record() + kPrepared));
    // Of the two point counts only the vertex count is passed, so coordinate pair k belongs to
    // vertex k. The coordinate count only decides where the next pair is stored.
    call_engine("e.polygon_add", api.polygon_add, get<Model*>(kModel), get<std::int32_t>(kVertexCount),
                reinterpret_cast<float*>(record() + kVertices), 0, reinterpret_cast<float*>(record() + kUvs),
                get<std::int32_t>(kExtraCount), static_cast<void*>(record() + kArrayA),
                static_cast<void*>(record() + kArrayB), material, get<std::int32_t>(kValueA),
                get<std::int32_t>(kValueB), static_cast<void*>(record() + kPrepared), 0);
}

bool Command::group_m() {
    if (x("MakeShadows")) {
        call_engine("e.make_shadows", api.make_shadows);
        return true;
    }
    if (p("MatlFaceColor")) {
        float rgb[3];
        rgb[0] = f();
        rgb[1] = f();
        rgb[2] = f();
        // The floats are stored first, because pack_rgb reads them from the record. The 16-bit
        // result is then kept beside them, so both forms of the colour change together.
        std::memcpy(record() + kColour, rgb, sizeof rgb);
        const std::uint16_t packed =
            call_engine("e.pack_rgb", api.pack_rgb, reinterpret_cast<const float*>(record() + kColour));
        put<std::uint16_t>(kPacked, packed);
        return true;
    }
    if (p("MatlNew")) {
        // The entry receives the whole record and not a node, so the material belongs to the
        // polygon being built.
        call_engine("e.matl_new", api.matl_new, static_cast<void*>(record()));
        return true;
    }
    if (p("MatlTexture")) {
        const char* name = need_text();
        if (name == nullptr) return true;
        // Looks the texture up with find_texture, where other commands call texture_add. A null
        // result is stored too, which clears a texture set earlier.
        Texture* handle = call_engine("e.find_texture", api.find_texture, name);
        put<Texture*>(kTexture, handle);
        // The lowest flag bit tells whether the record has a texture, and the other bits are kept.
        // Flags of 6 become 7 with a texture, and 7 becomes 6 without one.
        record()[kFlags] =
            static_cast<unsigned char>((record()[kFlags] & ~1u) | (handle != nullptr ? 1u : 0u));
        return true;
    }
    if (p("ModelNew")) {
        model_new();
        return true;
    }
    if (p("ModelDoShadows") && n(2)) {
        // The fog state is on after every reset and nothing here turns it off yet.
        call_engine("e.model_do_shadows", api.model_do_shadows, b());
        return true;
    }
    if (p("ModelPolygonBegin")) {
        // Only the counts are reset. Colour, texture and model carry over from the last polygon,
        // so a script sets them only when they change. The point arrays keep their old bytes as
        // well, so a polygon needs one coordinate pair for each vertex to replace them.
        put<std::int32_t>(kVertexCount, 0);
        put<std::int32_t>(kUvCount, 0);
        put<std::int32_t>(kExtraCount, 0);
        return true;
    }
    if (p("ModelPolygonEnd")) {
        polygon_end();
        return true;
    }
    if (p("ModelPolygonUV")) {
        polygon_point(kUvCount, kUvs, 2);
        return true;
    }
    if (p("ModelPolygonVertex")) {
        polygon_point(kVertexCount, kVertices, 3);
        return true;
    }
    return false;
}

bool Command::group_n() {
    if (p("NewCamera")) return create(api.camera_create, "e.camera_create");
    if (p("NewDisplay")) return create(api.display_create, "e.display_create");
    if (p("NewLOD")) return create(api.lod_create, "e.lod_create");
    if (p("NewNode")) return create(api.node_alloc, "e.node_alloc");
    if (p("NewObject3D")) return create(api.object3d_create, "e.object3d_create");
    // Makes the same kind of node as SEQNew in the S group; both use the seq_create entry.
    if (p("NewSEQ")) return create(api.seq_create, "e.seq_create");
    if (p("NewWindow")) return create(api.window_create, "e.window_create");
    if (p("NewWorld")) return create(api.world_create, "e.world_create");
    if (x("NodeDump")) {
        dump_node(in, node());
        return true;
    }
    if (p("NodeSetActive")) {
        call_engine("e.set_active", api.set_active, node(), b());
        return true;
    }
    if (p("NodeSetDescription")) {
        // Calls the same entry that names a new node, so the text replaces the name given when the
        // node was made.
        if (const char* name = need_text()) call_engine("engine().set_name", api.set_name, node(), name);
        return true;
    }
    if (p("NodeSetCanModify")) {
        call_engine("e.set_can_modify", api.set_can_modify, node(), b());
        return true;
    }
    if (p("NodeSetLighting")) {
        call_engine("e.set_lighting", api.set_lighting, node(), b());
        return true;
    }
    if (p("NodeSetOverwrite")) {
        call_engine("e.set_overwrite", api.set_overwrite, node(), b());
        return true;
    }
    return false;
}

void Command::scroll(bool always) {
    // All three values are read before any check, so the error below can show them. When the
    // switch is off, the two speeds are read but not used for the scrolling itself.
    const int on = b();
    const float u = f(), v = f();
    if (!always) {
        if (node() == nullptr) {
            print_error(in, "%s %s %.1f %.1f Failed: current_node is NULL", w, on ? "ON" : "OFF",
                        static_cast<double>(u), static_cast<double>(v));
            return;
        }
        if (on)
            scroll_on(node(), u, v, false);
        else
            scroll_off(node());
        return;
    }
    if (!on) {
        scroll_off(node());
        return;
    }
    // Only this form reports a failed start; the plain form ignores the result. The report cuts
    // both pointers to 32 bits to fit the format, so a 64-bit build shows just their lower half.
    if (!scroll_on(node(), u, v, true))
        report(1246, "Object3DSetScrollAlways on: FAILED  (node=0x%08x) (gfx=0x%08x)",
               static_cast<unsigned>(reinterpret_cast<std::uintptr_t>(node())),
               static_cast<unsigned>(reinterpret_cast<std::uintptr_t>(g.cycle_model)));
}

bool Command::group_o() {
    if (p("Object3DAddChild")) {
        const char* name = need_text();
        if (name == nullptr) return true;
        Node* found = find(6, name);
        if (node() != nullptr && found != nullptr)
            call_engine("e.object3d_add_child", api.object3d_add_child, node(), found);
        else
            report(1135, "interp: Object3DAddChild (%s, %s) --> NULL NODE", name_of(node()), name);
        return true;
    }
    if (x("Object3DGetTranslate")) {
        get_translate(api.object3d_get_translate, "e.object3d_get_translate");
        return true;
    }
    if (p("Object3DRegisterTexturesToWorld")) {
        const int on = b();
        g.cycle_model = current_model();
        // Only the bit with value 4 changes: flags of 3 become 7 when switched on and go back to 3
        // when switched off.
        if (g.cycle_model != nullptr) g.cycle_model->flags = (g.cycle_model->flags & ~4u) | (on ? 4u : 0u);
        return true;
    }
    if (p("Object3DRotate")) {
        const float a = d(), b2 = d(), c = d();
        call_engine("e.object3d_rotate", api.object3d_rotate, node(), a, b2, c);
        return true;
    }
    if (p("Object3DScale")) {
        const float a = f(), b2 = f(), c = f();
        call_engine("e.object3d_scale", api.object3d_scale, node(), a, b2, c);
        return true;
    }
    if (p("Object3DSetActionPriority")) {
        call_engine("e.set_action_priority", api.set_action_priority, node(), i());
        return true;
    }
    if (p("Object3DSetActive")) {
        call_engine("e.set_active", api.set_active, node(), b());
        return true;
    }
    if (p("Object3DSetColor")) {
        const int v = i();
        // The colour, priority and back-face commands keep their model in color_model. They leave
        // cycle_model alone, so they can stand between CycleTexture commands without changing
        // which model those work on.
        g.color_model = current_model();
        call_engine("e.model_set_color", api.model_set_color, g.color_model, v);
        return true;
    }
    if (p("Object3DSetFacade")) {
        // This replaces the model remembered for the CycleTexture commands, as the points, morph
        // and register commands of this group also do. A CycleTextureSetSpeed that follows acts on
        // this model.
        g.cycle_model = current_model();
        call_engine("e.model_set_facade", api.model_set_facade, g.cycle_model, 1);
        return true;
    }
    // Must come before Object3DSetOpacity, which is a beginning of this name and would read the
    // switch as an opacity.
    if (p("Object3DSetOpacityIsSet")) {
        call_engine("e.object3d_set_opacity_is_set", api.object3d_set_opacity_is_set, node(), i());
        return true;
    }
    if (p("Object3DSetOpacity")) {
        call_engine("e.object3d_set_opacity", api.object3d_set_opacity, node(), f());
        return true;
    }
    if (p("Object3DSetPoints")) {
        g.cycle_model = current_model();
        call_engine("e.model_set_facade", api.model_set_facade, g.cycle_model, 2);
        return true;
    }
    if (p("Object3DSetPriority")) {
        const int v = i();
        g.color_model = current_model();
        call_engine("e.model_set_priority", api.model_set_priority, g.color_model, v);
        return true;
    }
    // Must come before Object3DSetScroll, which would match this word too and take the branch that
    // does not report failures. The second spelling is accepted, and told to the key observer,
    // only while the fixes switch is on; otherwise it counts as a miss.
    if (p("Object3DSetScrollAlways") || (korv3::fixes_switch() && p("Object3DSetScrllAlways"))) {
        scroll(true);
        return true;
    }
    if (p("Object3DSetScroll")) {
        scroll(false);
        return true;
    }
    if (p("Object3DSetShowBackFace")) {
        const int v = b();
        g.color_model = current_model();
        call_engine("e.model_set_show_backface", api.model_set_show_backface, g.color_model, v);
        return true;
    }
    if (p("Object3DSetTextureWorldBaseCoordinates")) {
        const float a = f(), b2 = f();
        // The two texture world commands pass no node, so they do not depend on the current one.
        call_engine("e.texture_world_base", api.texture_world_base, a, b2);
        return true;
    }
    if (p("Object3DSetTextureWorldTexturesPerMet")) {
        const float a = f(), b2 = f();
        call_engine("e.texture_world_per_meter", api.texture_world_per_meter, a, b2);
        return true;
    }
    if (p("Object3DSetMorphVertex")) {
        const float v = f();
        g.cycle_model = current_model();
        unsigned char zeroed[16] = {};
        call_engine("e.model_set_morph", api.model_set_morph, g.cycle_model, static_cast<void*>(zeroed), v);
        // The field is set after the call, so it ends at 1.0 whatever the entry stored there. The
        // number from the script reaches only the entry.
        if (g.cycle_model != nullptr) g.cycle_model->morph_factor = 1.0f;
        return true;
    }
    if (p("Object3DTranslate")) {
        const float a = f(), b2 = f(), c = f();
        call_engine("e.object3d_translate", api.object3d_translate, node(), a, b2, c);
        return true;
    }
    return false;
}

bool Command::group_p() {
    if (p("PerspectiveTexture")) {
        // The view record that takes the switch belongs to the polygon pipeline, not here yet.
        (void)b();
        return true;
    }
    if (p("PrintNodeCount")) {
        const char* name = need_text();
        if (name == nullptr) return true;
        // The walk keeps its place between calls: this call starts it with the name and the list,
        // and the calls below pass null to continue. Its own result is not counted. If the calls
        // that follow succeed three times and then return 0, the printed count is 3.
        call_engine("e.walk_prefix", api.walk_prefix, name, 6);
        int count = 0;
        while (call_engine("e.walk_prefix", api.walk_prefix, static_cast<const char*>(nullptr), 0) != 0)
            ++count;
        engine_print("Node count for %s = %d\n", name, count);
        return true;
    }
    if (x("PrintTree")) {
        if (node() == nullptr) print_error(in, "No current node");
        print_tree(in, node(), 2);
        return true;
    }
    if (p("PrintUsedNodes")) {
        call_engine("e.list_print", api.list_print, 6);
        return true;
    }
    return false;
}

bool Command::group_s() {
    // The outer test is there for the words that match none of the names inside: they are accepted
    // and do nothing. "SEQSetPauseAll" is one of them, because SEQSetPause needs an exact match.
    if (p("SEQ")) {
        if (p("SEQAddChild")) {
            const char* name = need_text();
            if (name == nullptr) return true;
            Node* found = find(6, name);
            // The number and the time stand after the name in the script, so they are read in that
            // order and only once the name is known to be there.
            const int v = i();
            const float time = f();
            call_engine("e.seq_add_child", api.seq_add_child, node(), found, v, time);
        } else if (p("SEQNew")) {
            create(api.seq_create, "e.seq_create");
        } else if (p("SEQSetActive")) {
            call_engine("e.seq_set_active", api.seq_set_active, node(), i());
        } else if (p("SEQSetLoop")) {
            call_engine("e.seq_set_loop", api.seq_set_loop, node(), i());
        } else if (x("SEQSetPause")) {
            call_engine("e.seq_set_pause", api.seq_set_pause, node(), i());
        } else if (p("SEQSetRepeat")) {
            call_engine("e.seq_set_repeat", api.seq_set_repeat, node(), i());
        }
        return true;  // any other "SEQ" word is accepted
    }
    struct Flag {
        const char* name;
        int (*EngineApi::*entry)(Node*, int);
    };
    if (p("SetAltitudeSurface")) {
        call_engine("fn", api.set_altitude_surface, node(), b());
        return true;
    }
    if (p("SetBFETolerance")) {
        // Passes 0 where other callers pass a node class. If the check fails, the tolerance stays
        // as it was and the command still counts as handled.
        if (check_keyword(in, 1, 0, node())) call_engine("e.bfe_tolerance", api.bfe_tolerance, f());
        return true;
    }
    if (p("SetCoplanarTolerance")) {
        call_engine("e.coplanar_tolerance", api.coplanar_tolerance, f());
        return true;
    }
    if (p("SetColinearTolerance")) {
        call_engine("e.colinear_tolerance", api.colinear_tolerance, f());
        return true;
    }
    if (p("SetDraxelNodeArraySize")) return true;
    if (p("SetMaterialArraySize")) {
        call_engine("e.material_array_size", api.material_array_size, i());
        return true;
    }
    if (p("SetModel3DArraySize")) {
        call_engine("e.model3d_array_size", api.model3d_array_size, i());
        return true;
    }
    static const Flag kFlagsA[] = {{"SetIntersectBBOX", &EngineApi::set_intersect_bbox},
                                   {"SetIntersectSurface", &EngineApi::set_intersect_surface},
                                   {"SetLandmark", &EngineApi::set_landmark}};
    // Works like the light flags, but without a check of the node's class, because these settings
    // are not limited to one kind of node.
    for (const Flag& flag : kFlagsA) {
        if (!p(flag.name)) continue;
        call_engine("fn", api.*flag.entry, node(), b());
        return true;
    }
    if (p("SetPaletteName")) {
        if (const char* name = need_text()) call_engine("e.palette_name", api.palette_name, name);
        return true;
    }
    if (p("SetPaletteShading")) {
        call_engine("e.palette_shading", api.palette_shading, b());
        return true;
    }
    if (p("SetPerspectiveAdaptiveCorrection")) {
        const int a = i(), b2 = i();
        const float c = f();
        call_engine("e.perspective_adaptive", api.perspective_adaptive, a, b2, c);
        return true;
    }
    if (p("SetPerspectiveTextureDeltaX")) {
        call_engine("e.perspective_delta_x", api.perspective_delta_x, i());
        return true;
    }
    if (p("SetInverseZTolerance")) {
        call_engine("e.inverse_z_tolerance", api.inverse_z_tolerance, f());
        return true;
    }
    // The name is cut short, so any ending after "SetPerspectiveInvers" leads to the inverse-z
    // entry.
    if (p("SetPerspectiveInvers")) {
        call_engine("e.perspective_inverse_z", api.perspective_inverse_z, f());
        return true;
    }
    if (p("SetPerspectiveTextureFarZ")) {
        call_engine("e.perspective_far_z", api.perspective_far_z, f());
        return true;
    }
    if (p("SetProximity")) {
        call_engine("fn", api.set_proximity, node(), b());
        return true;
    }
    if (p("SetSmallPolygonRejectArea")) {
        call_engine("e.small_polygon_reject", api.small_polygon_reject, f());
        return true;
    }
    if (p("SetTextureDirectory")) {
        if (const char* name = need_text()) call_engine("e.texture_directory", api.texture_directory, name);
        return true;
    }
    if (p("SetVertexShading")) {
        call_engine("e.vertex_shading", api.vertex_shading, b());
        return true;
    }
    return false;
}

void Command::set_fog_range_end(bool near_end) {
    // The node must be a world before its range is read, since the other end of the range is taken
    // from it. With a range of 100 and 900, WorldSetFogRangeFar 1200 writes back 100 and 1200.
    if (!check_keyword(in, 1, qcls::kClassWorld, node())) return;
    float range[2] = {};
    call_engine("e.world_get_fog_range", api.world_get_fog_range, node(), &range[0], &range[1]);
    range[near_end ? 0 : 1] = f();
    call_engine("e.world_set_fog_range", api.world_set_fog_range, node(), range[0], range[1]);
}

bool Command::group_w() {
    if (p("WindowAddClearPolygonVertex")) {
        // The check comes before the coordinates are read here, so a refused command leaves them
        // unread.
        if (!check_keyword(in, 3, qcls::kClassWindow, node())) return true;
        float xyz[3];
        xyz[0] = f();
        xyz[1] = f();
        xyz[2] = f();
        call_engine("e.window_add_clear_vertex", api.window_add_clear_vertex, node(),
                    static_cast<const float*>(xyz));
        return true;
    }
    if (x("WindowBuffer")) {
        if (check_keyword(in, 1, qcls::kClassWindow, node()))
            call_engine("e.window_buffer", api.window_buffer, node(), i());
        return true;
    }
    if (p("WindowCloseClearPolygon")) {
        call_engine("e.window_close_clear_polygon", api.window_close_clear_polygon, node());
        return true;
    }
    if (p("WindowOrigin")) {
        const int a = i(), b2 = i();
        call_engine("e.window_origin", api.window_origin, node(), a, b2);
        return true;
    }
    if (p("WindowResolution")) {
        const int a = i(), b2 = i();
        call_engine("e.window_resolution", api.window_resolution, node(), a, b2);
        return true;
    }
    if (p("WindowSetClearPolygon")) {
        call_engine("e.window_set_clear_polygon", api.window_set_clear_polygon, node(), b());
        return true;
    }
    if (p("WorldAddLight")) {
        if (const char* name = need_text())
            call_engine("e.world_add_light", api.world_add_light, node(), find(9, name));
        return true;
    }
    // For commands that take a node and two numbers. The labels for empty entries stand in a
    // second array, matched by position, so a new row needs a label at the same place and a higher
    // loop limit.
    struct Pair {
        const char* name;
        int (*EngineApi::*entry)(Node*, float, float);
    };
    static const Pair kPairsA[] = {
        {"WorldExtents", &EngineApi::world_extents},
        {"WorldOrigin", &EngineApi::world_origin},
        {"WorldPartitionInclusionTolerance", &EngineApi::world_partition_tolerance}};
    static const char* const kPairNamesA[] = {"e.world_extents", "e.world_origin",
                                              "e.world_partition_tolerance"};
    for (std::size_t k = 0; k < 3; ++k) {
        if (!p(kPairsA[k].name)) continue;
        const float a = f(), b2 = f();
        call_engine(kPairNamesA[k], api.*kPairsA[k].entry, node(), a, b2);
        return true;
    }
    if (p("WorldPartitionMaxDECFeatureCount")) {
        call_engine("e.world_partition_max_dec", api.world_partition_max_dec, node(), i());
        return true;
    }
    // Must stay after the inclusion tolerance row and WorldPartitionMaxDECFeatureCount, because
    // both names begin with this one and would be taken here.
    if (p("WorldPartition")) {
        const float a = f(), b2 = f();
        call_engine("e.world_partition", api.world_partition, node(), a, b2);
        return true;
    }
    if (p("WorldSetFogAltitude")) {
        if (!check_keyword(in, 2, qcls::kClassWorld, node())) return true;
        const float a = f(), b2 = f();
        call_engine("e.world_set_fog_altitude", api.world_set_fog_altitude, node(), a, b2);
        return true;
    }
    if (p("WorldSetFogColor")) {
        const float r = f(), gg = f(), bb = f();
        if (need_node(qcls::kClassWorld))
            call_engine("e.world_set_fog_color", api.world_set_fog_color, node(), r, gg, bb);
        return true;
    }
    if (x("WorldGetFogColor")) {
        if (!check_keyword(in, 0, qcls::kClassWorld, node())) return true;
        float rgb[3] = {};
        call_engine("e.world_get_fog_color", api.world_get_fog_color, node(), &rgb[0], &rgb[1], &rgb[2]);
        print(in, "Fog Color: [%s] [ %.2f, %.2f %.2f ]", node()->name, static_cast<double>(rgb[0]),
              static_cast<double>(rgb[1]), static_cast<double>(rgb[2]));
        return true;
    }
    if (p("WorldSetFogDensity")) {
        const float v = f();
        if (need_node(qcls::kClassWorld))
            call_engine("e.world_set_fog_density", api.world_set_fog_density, node(), v);
        return true;
    }
    // An exact match, because the Near and Far commands below begin with this name and would
    // otherwise be read as a full range.
    if (x("WorldSetFogRange")) {
        if (!check_keyword(in, 2, qcls::kClassWorld, node())) return true;
        const float a = f(), b2 = f();
        call_engine("e.world_set_fog_range", api.world_set_fog_range, node(), a, b2);
        return true;
    }
    if (x("WorldSetFogRangeNear")) {
        set_fog_range_end(true);
        return true;
    }
    if (x("WorldSetFogRangeFar")) {
        set_fog_range_end(false);
        return true;
    }
    if (x("WorldGetFogRange")) {
        if (!check_keyword(in, 0, qcls::kClassWorld, node())) return true;
        float range[2] = {};
        call_engine("e.world_get_fog_range", api.world_get_fog_range, node(), &range[0], &range[1]);
        print(in, "Fog Range: [%s] [ %.2f, %.2f ]", node()->name, static_cast<double>(range[0]),
              static_cast<double>(range[1]));
        return true;
    }
    if (p("WorldSetFogState")) {
        if (!check_keyword(in, 1, qcls::kClassWorld, node())) return true;
        const char* mode = t();
        // A missing word is replaced by a string, because strncmp and the %s in the message below
        // must not be given null.
        if (mode == nullptr) mode = "";
        // The value -1 marks a word that was not understood, since 0 is a real setting, "off".
        // Only the beginning is compared and case matters: "linear" gives 1, "exponential" gives
        // 2, and "Linear" is refused with a message.
        int value = -1;
        if (std::strncmp(mode, "linear", 6) == 0)
            value = 1;
        else if (std::strncmp(mode, "exponential", 11) == 0)
            value = 2;
        else if (std::strncmp(mode, "off", 3) == 0)
            value = 0;
        if (value < 0)
            engine_print("Did not understand: %s\n", mode);
        else
            call_engine("e.world_set_fog_type", api.world_set_fog_type, node(), value);
        return true;
    }
    // Must come before WorldSetVirtualPartition, which would match this word and read the first
    // size as a switch.
    if (p("WorldSetVirtualPartitionMapSize")) {
        const int a = i(), b2 = i();
        call_engine("e.world_set_virtual_map_size", api.world_set_virtual_map_size, node(), a, b2);
        return true;
    }
    if (p("WorldSetVirtualPartition")) {
        call_engine("e.world_set_virtual_partition", api.world_set_virtual_partition, node(), b());
        return true;
    }
    if (p("WriteTextureSetType")) {
        call_engine("e.write_texture_type", api.write_texture_type, i());
        return true;
    }
    if (p("WriteTextureSetMap")) {
        const char* name = need_text();
        if (name == nullptr) return true;
        Texture* slot = call_engine("engine().texture_add", api.texture_add, name);
        call_engine("e.write_texture_map", api.write_texture_map, slot);
        return true;
    }
    return false;
}

}  // namespace

bool run_engine_command(Interp& interp, const char* command) {
    // A null command is replaced by a string, because run() looks at the first character and the
    // name tests need a real pointer.
    const char* word = command != nullptr ? command : "";
    Command c(interp, word);
    // A miss is counted for a word that no test took, and the function returns true all the same.
    // The caller therefore cannot tell an unknown word from a handled one by the result.
    if (!c.run()) count_miss(interp);
    return true;
}

}  // namespace qint

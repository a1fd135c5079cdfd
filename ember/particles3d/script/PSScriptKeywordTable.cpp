#include "ember/particles3d/script/PSScriptKeywordTable.h"

namespace ember {

// Slots 126 and 127 are read by nothing and stay empty; so do 423 and on.
const std::string PSScriptKeywordTable[PS_SCRIPT_KEYWORD_SLOTS] = {
    "group_mask",
    "acceleration",
    "max_increment",
    "min_increment",
    "number_of_iterations", // 0
    "colour_change",
    "initial_colour",
    "random_initial_colour",
    "use_vertex_colours",
    "use_own_rotation", // 5
    "max_deviation",
    "time_step",
    "box_width",
    "box_height",
    "box_depth", // 10
    "velocity",
    "speed",
    "rotation_speed",
    "rotation",
    "rotation_axis", // 15
    "normal",
    "step",
    "number_of_segments",
    "max_elements",
    "update_interval", // 20
    "distance_threshold",
    "material",
    "mesh_name",
    "radius",
    "enabled", // 25
    "position",
    "keep_local",
    "less_than",
    "greater_than",
    "equals", // 30
    "visual_particle",
    "emitter_particle",
    "affector_particle",
    "technique_particle",
    "system_particle", // 35
    "point",
    "vertex",
    "increase",
    "alias",
    "use_alias", // 40
    "since_start_system",
    "system",
    "iteration_interval",
    "nonvisible_update_timeout",
    "fixed_timeout", // 45
    "lod_distances",
    "main_camera_name",
    "smooth_lod",
    "fast_forward",
    "scale", // 50
    "scale_velocity",
    "scale_time",
    "tight_bounding_box",
    "category",
    "technique", // 55
    "visual_particle_quota",
    "emitted_emitter_quota",
    "emitted_affector_quota",
    "emitted_technique_quota",
    "emitted_system_quota", // 60
    "lod_index",
    "default_particle_width",
    "default_particle_height",
    "default_particle_depth",
    "spatial_hashing_cell_dimension", // 65
    "spatial_hashing_cell_overlap",
    "spatial_hashtable_size",
    "spatial_hashing_update_interval",
    "max_velocity",
    "renderer", // 70
    "render_queue_group",
    "sorting",
    "texture_coords_define",
    "texture_coords_rows",
    "texture_coords_set", // 75
    "texture_coords_columns",
    "use_soft_particles",
    "soft_particles_contrast_power",
    "soft_particles_scale",
    "soft_particles_delta", // 80
    "emitter",
    "direction",
    "orientation",
    "range_start_orientation",
    "range_end_orientation", // 85
    "start_orientation_range",
    "end_orientation_range",
    "duration",
    "repeat_delay",
    "emits", // 90
    "angle",
    "emission_rate",
    "time_to_live",
    "mass",
    "start_texture_coords", // 95
    "end_texture_coords",
    "start_texture_coords_range",
    "end_texture_coords_range",
    "texture_coords",
    "start_colour_range", // 100
    "end_colour_range",
    "colour",
    "all_particle_dimensions",
    "particle_width",
    "particle_height", // 105
    "particle_depth",
    "auto_direction",
    "force_emission",
    "affector",
    "mass_affector", // 110
    "exclude_emitter",
    "affect_specialisation",
    "special_default",
    "special_ttl_increase",
    "special_ttl_decrease", // 115
    "observer",
    "observe_particle_type",
    "observe_interval",
    "observe_until_event",
    "handler", // 120
    "behaviour",
    "",
    "",
    "control_point",
    "min", // 125
    "max",
    "oscillate_frequency",
    "oscillate_phase",
    "oscillate_base",
    "oscillate_amplitude", // 130
    "oscillate_type",
    "dyn_oscillate",
    "dyn_random",
    "dyn_curved_linear",
    "dyn_curved_spline", // 135
    "sine",
    "square",
    "camera_dependency",
    "beam_update_interval",
    "beam_max_elements", // 140
    "beam_deviation",
    "beam_number_segments",
    "beam_jump_segments",
    "beam_texcoord_direction",
    "beam_vertex_colours", // 145
    "tcd_u",
    "tcd_v",
    "billboard_type",
    "billboard_origin",
    "billboard_rotation_type", // 150
    "common_direction",
    "common_up_vector",
    "point_rendering",
    "accurate_facing",
    "oriented_common", // 155
    "oriented_self",
    "oriented_shape",
    "perpendicular_common",
    "perpendicular_self",
    "top_left", // 160
    "top_center",
    "top_right",
    "center_left",
    "center_right",
    "center", // 165
    "bottom_left",
    "bottom_center",
    "bottom_right",
    "texcoord",
    "entity_renderer_mesh_name", // 170
    "entity_orientation_type",
    "ent_oriented_self",
    "ent_oriented_self_mirrored",
    "ent_oriented_shape",
    "light_renderer_light_type", // 175
    "light_renderer_queue_group",
    "light_renderer_specular",
    "light_renderer_att_range",
    "light_renderer_att_constant",
    "light_renderer_att_linear", // 180
    "light_renderer_att_quadratic",
    "light_renderer_spot_inner",
    "light_renderer_spot_outer",
    "light_renderer_falloff",
    "light_renderer_powerscale", // 185
    "spot",
    "flash_frequency",
    "flash_length",
    "flash_random",
    "ribbontrail_vertex_colours", // 190
    "ribbontrail_max_elements",
    "ribbontrail_length",
    "ribbontrail_width",
    "ribbontrail_random_initial_colour",
    "ribbontrail_initial_colour", // 195
    "ribbontrail_colour_change",
    "box_em_width",
    "box_em_height",
    "box_em_depth",
    "circle_em_radius", // 200
    "circle_em_step",
    "circle_em_angle",
    "circle_em_random",
    "emit_random",
    "circle_em_normal", // 205
    "line_em_end",
    "line_em_max_increment",
    "line_em_min_increment",
    "line_em_max_deviation",
    "mesh_surface_mesh_name", // 210
    "mesh_surface_distribution",
    "mesh_surface_scale",
    "edge",
    "heterogeneous_1",
    "heterogeneous_2", // 215
    "homogeneous",
    "add_position",
    "random_position",
    "master_technique_name",
    "master_emitter_name", // 220
    "sphere_surface_em_radius",
    "vertex_em_step",
    "vertex_em_segments",
    "vertex_em_iterations",
    "vertex_em_mesh_name", // 225
    "align_aff_resize",
    "resize",
    "box_collider_width",
    "box_collider_height",
    "box_collider_depth", // 230
    "friction",
    "bouncyness",
    "intersection",
    "collision_friction",
    "collision_bouncyness", // 235
    "collision_intersection",
    "collision_type",
    "bounce",
    "flow",
    "none", // 240
    "point",
    "box",
    "inner_collision",
    "avoidance_radius",
    "time_colour", // 245
    "colour_aff_time_colour",
    "colour_operation",
    "multiply",
    "set",
    "force_vector", // 250
    "force_application",
    "force_aff_vector",
    "force_aff_application",
    "add",
    "average", // 255
    "forcefield_type",
    "realtime",
    "matrix",
    "delta",
    "force", // 260
    "octaves",
    "frequency",
    "amplitude",
    "persistence",
    "forcefield_size", // 265
    "worldsize",
    "ignore_negative_x",
    "ignore_negative_y",
    "ignore_negative_z",
    "movement", // 270
    "movement_frequency",
    "geom_rot_use_own_rotation",
    "geom_rot_rotation_speed",
    "geom_rot_axis",
    "gravity", // 275
    "adjustment",
    "collision_response",
    "ip_adjustment",
    "ip_collision_response",
    "average_velocity", // 280
    "angle_based_velocity",
    "jet_aff_accel",
    "end",
    "drift",
    "line_aff_max_deviation", // 285
    "line_aff_time_step",
    "line_aff_end",
    "line_aff_drift",
    "follower_max_distance",
    "follower_min_distance", // 290
    "max_distance",
    "min_distance",
    "path_follower_point",
    "plane_collider_normal",
    "rand_aff_max_deviation_x", // 295
    "rand_aff_max_deviation_y",
    "rand_aff_max_deviation_z",
    "max_deviation_x",
    "max_deviation_y",
    "max_deviation_z", // 300
    "rand_aff_time_step",
    "rand_aff_direction",
    "use_direction",
    "xyz_scale",
    "x_scale", // 305
    "y_scale",
    "z_scale",
    "velocity_scale",
    "stop_at_flip",
    "sinef_aff_frequency_min", // 310
    "sinef_aff_frequency_max",
    "min_frequency",
    "max_frequency",
    "sphere_collider_radius",
    "time_step_animation", // 315
    "texture_coords_start",
    "texture_coords_end",
    "start_texture_coords_range",
    "end_texture_coords_range",
    "texture_animation_type", // 320
    "texture_start_random",
    "loop",
    "up_down",
    "random",
    "tex_rot_use_own_rotation", // 325
    "tex_rot_speed",
    "tex_rot_rotation",
    "velocity_matching_radius",
    "vortex_aff_vector",
    "vortex_aff_speed", // 330
    "count_threshold",
    "event_flag",
    "position_x",
    "position_y",
    "position_z", // 335
    "random_threshold",
    "on_time",
    "velocity_threshold",
    "force_affector",
    "pre_post", // 340
    "enable_component",
    "emitter_component",
    "affector_component",
    "technique_component",
    "observer_component", // 345
    "force_emitter",
    "number_of_particles",
    "inherit_position",
    "inherit_direction",
    "inherit_orientation", // 350
    "inherit_time_to_live",
    "inherit_mass",
    "inherit_texture_coord",
    "inherit_colour",
    "inherit_width", // 355
    "inherit_height",
    "inherit_depth",
    "scale_fraction",
    "scale_type",
    "st_time_to_live", // 360
    "st_velocity",
    "physx_shape",
    "physx_actor_group",
    "physx_shape_group",
    "physx_group_mask", // 365
    "physx_angular_velocity",
    "physx_angular_damping",
    "physx_material_index",
    "shape",
    "actor_group", // 370
    "shape_group",
    "angular_velocity",
    "angular_damping",
    "material_index",
    "Box", // 375
    "Sphere",
    "Capsule",
    "rest_particles_per_meter",
    "rest_density",
    "kernel_radius_multiplier", // 380
    "motion_limit_multiplier",
    "collision_distance_multiplier",
    "packet_size_multiplier",
    "stiffness",
    "viscosity", // 385
    "surface_tension",
    "damping",
    "external_acceleration",
    "restitution_for_static_shapes",
    "dynamic_friction_for_static_shapes", // 390
    "static_friction_for_static_shapes",
    "attraction_for_static_shapes",
    "restitution_for_dynamic_shapes",
    "dynamic_friction_for_dynamic_shapes",
    "static_friction_for_dynamic_shapes", // 395
    "attraction_for_dynamic_shapes",
    "collision_response_coefficient",
    "collision_group",
    "simulation_method",
    "collision_method", // 400
    "flags",
    "visualization",
    "disable_gravity",
    "collision_twoway",
    "fluid_enabled", // 405
    "hardware",
    "priority_mode",
    "project_to_plane",
    "strict_cooking_format",
    "intercollision", // 410
    "no_intercollision",
    "mix_intercollision",
    "static",
    "dynamic",
    "scene_mesh_name", // 415
    "scene_material_name",
    "scene_node_scale",
    "scene_node_position", // 420
};

} // namespace ember
